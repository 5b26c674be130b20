# Writes the desktop entry at install time, when the prefix (`cmake --install --prefix`) is known: its
# Exec names the installed executable, quoted so that a prefix with spaces works.
set(executable "${CMAKE_INSTALL_PREFIX}/${VANTOREL_BINDIR}/vantorel")
if(executable MATCHES "[\"`$\\\\%\n]")
    message(FATAL_ERROR "The install prefix ${CMAKE_INSTALL_PREFIX} holds a character that a desktop "
        "entry's Exec line cannot carry (\", `, $, \\, % or a line break).")
endif()
set(VANTOREL_DESKTOP_EXEC "\"${executable}\"")
set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${VANTOREL_APPLICATIONS_DIR}/com.vantorel.app.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${VANTOREL_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
