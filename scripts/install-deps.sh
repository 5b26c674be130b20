#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: when everything is present it does nothing and needs no network.
set -euo pipefail

packages=(
    # build
    build-essential cmake ninja-build pkg-config clang-format
    libsqlite3-dev nlohmann-json3-dev libfmt-dev libargon2-dev libsodium-dev
    libgtest-dev libasio-dev libbrotli-dev brotli libssh-dev
    libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev
    # the GL renderer of GTK's own context (whether the terminal view's GPU renderer pays off)
    libepoxy-dev
    # tests and benchmarks
    openssh-server sqlite3 argon2 gnome-keyring libsecret-tools dbus dbus-x11 xvfb xauth
    webkit2gtk-driver x11-utils x11-apps libglib2.0-bin
    # web sessions: IDNA for the URL parser; the test server's certificate
    libidn2-dev openssl
    # Telnet and serial tests (telnetd behind socat, socat pty pairs); puttygen for the PuTTY key
    # fixtures' script and benchmark
    inetutils-telnetd socat putty-tools
    # PuTTY key decoding: AES, SHA-1 and HMAC
    libssl-dev
    # Royal TS import: archives, gzip, Unicode lower case; zip and xmllint for its tests and benchmark
    libzip-dev zlib1g-dev libicu-dev zip libxml2-utils
    # remote desktop: the FreeRDP 2 client libraries; the shadow server, xrdp and xfreerdp as test peers
    freerdp2-dev libwinpr2-dev freerdp2-shadow-x11 xrdp xorgxrdp winpr-utils freerdp2-x11
    # the picture hands the keys of an X11 desktop back to it (XTEST)
    libxtst-dev
    # a window manager whose stock bindings take Ctrl+Alt+Left and Right, for the picture's own keys;
    # a Wayland compositor bound the same way, which runs headless; GNOME's compositor, headless with
    # XWayland
    openbox sway mutter xwayland
    # VNC sessions: the client library, test servers, input and clipboard checks, the reference viewer
    libvncserver-dev x11vnc tigervnc-standalone-server tigervnc-viewer xdotool xclip x11-xserver-utils xterm
    # the VNC frame benchmark's painter and probe, and its second reference viewer
    libx11-dev remmina remmina-plugin-vnc
    # the SFTP tests' scripted SSH server, which passes its subsystem's standard error on
    python3-paramiko
    # the harness under memcheck
    valgrind
    # the web-session drawing test's video (VP8 in WebM, made by gst-launch-1.0 with the good plugins)
    gstreamer1.0-tools gstreamer1.0-plugins-good
    # the window's tests: a window manager, a settings daemon for the desktop's text scaling, and a
    # Wayland compositor that shows its output in an X window
    openbox xsettingsd weston
    # the installation's validators (desktop entry, AppStream data); scripts/make-icons.sh's renderer
    desktop-file-utils appstream librsvg2-bin
    # the Debian package: dpkg-shlibdeps for its Depends, file for CPack to find the binaries, lintian
    dpkg-dev file lintian
)

# The front end's build (Vite) needs this Node.js; Debian 12's own nodejs is 18.
node_needed=20.19.0

# Whether version $1 is at least $2.
at_least() { [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | head -n 1)" = "$2" ]; }
# The leading x.y.z of a version ("v20.20.2", "18.20.4+dfsg-1~deb12u3", "20.20.2-1nodesource1").
plain_version() { sed -E 's/^v//; s/^[0-9]+://; s/^([0-9]+(\.[0-9]+)*).*/\1/'; }
node_fits() {
    local found
    found=$(node --version 2>/dev/null | plain_version)
    [ -n "$found" ] && at_least "$found" "$node_needed"
}

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
node_ok=yes
node_fits || node_ok=no
command -v npm >/dev/null 2>&1 || [ "$node_ok" = no ] || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && [ "$node_ok" = yes ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
if [ "$node_ok" = no ]; then
    offered=$(apt-cache policy nodejs 2>/dev/null | awk '$1 == "Candidate:" { print $2 }' | plain_version)
    if [ -z "$offered" ] || ! at_least "$offered" "$node_needed"; then
        found=$(node --version 2>/dev/null || echo "none")
        echo "The front end needs Node.js $node_needed or later (found: $found), and this machine's" \
            "package sources offer nodejs ${offered:-not at all}. Install Node.js $node_needed or later" \
            "(for example from the NodeSource repository or with nvm), then run this again." >&2
        exit 1
    fi
    missing+=(nodejs)
fi
echo "Installing: ${missing[*]}"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
# NodeSource's nodejs brings npm; a distribution's may not.
if ! command -v npm >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends npm
fi
