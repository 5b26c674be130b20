# The Debian package (`make package`, CPack's DEB generator): what the install rules install, under
# /usr, plus the copyright and changelog that Debian asks of every package. Its Depends are computed
# by dpkg-shlibdeps from the libraries that the shipped program and web extension link, so a system
# that installs it needs none of the build's packages.

# The extended description is the AppStream data's first paragraph, wrapped for the control file.
file(READ ${PROJECT_SOURCE_DIR}/app/data/com.vantorel.app.metainfo.xml metainfo)
if(NOT metainfo MATCHES "<description>[ \n]*<p>([^<]*)</p>")
    message(FATAL_ERROR "The AppStream data has no description paragraph for the package.")
endif()
string(REGEX REPLACE "[ \n]+" " " paragraph "${CMAKE_MATCH_1}")
string(STRIP "${paragraph}" paragraph)
string(REPLACE " " ";" words "${paragraph}")
set(description "")
set(line "")
foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(line AND length GREATER 72)
        string(APPEND description "${line}\n")
        set(line "${word}")
    elseif(line)
        string(APPEND line " ${word}")
    else()
        set(line "${word}")
    endif()
endforeach()
string(APPEND description "${line}")

# A version without a Debian revision makes this a native package, whose changelog is changelog.gz.
# Its newest entry must name the version that the project builds.
set(changelog_source ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog_source})
file(STRINGS ${changelog_source} changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^vantorel \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "The newest entry of ${changelog_source} is not version ${PROJECT_VERSION}: "
        "${changelog_head}")
endif()
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/debian)
# Debian wants it compressed at the highest level and without a time stamp.
execute_process(COMMAND gzip -9 -n -c ${changelog_source} OUTPUT_FILE ${changelog}
    RESULT_VARIABLE gzip_result)
if(NOT gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${changelog_source}")
endif()

# Only the package carries these: `make install` into a prefix installs the program alone.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${changelog}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantorel COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantorel)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Velbris Corvantis - Fernwartung: SSH, SFTP, RDP, VNC")
set(CPACK_PACKAGE_DESCRIPTION "${description}")
set(CPACK_PACKAGE_CONTACT "Vantorel <packages@vantorel.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};vantorel;ALL;/"
    "${CMAKE_BINARY_DIR};vantorel;debian;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Unlocking with the desktop login keeps the vault's key in a Secret Service such as GNOME's keyring;
# without one the vault opens with the master password alone.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS gnome-keyring)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
