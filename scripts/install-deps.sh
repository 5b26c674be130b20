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
    # VNC sessions: the client library, test servers, input and clipboard checks, the reference viewer
    libvncserver-dev x11vnc tigervnc-standalone-server tigervnc-viewer xdotool xclip x11-xserver-utils xterm
    # the VNC frame benchmark's painter and probe
    libx11-dev
    # the VNC end-to-end test's clipboard owner on the program's desktop
    python3-gi gir1.2-gtk-3.0
    # the SFTP tests' scripted SSH server, which passes its subsystem's standard error on
    python3-paramiko
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    missing+=(nodejs npm)
fi
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
