#!/usr/bin/env bash
# SSH terminal throughput: the program's shell session against `ssh -tt`, on a loopback OpenSSH server
# of its own, with the cipher both clients choose first pinned on the server.
# Usage: bench/terminal_throughput/run.sh [build dir, default build]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target terminal_bench >/dev/null

work="$(mktemp -d)"
sshd_pid=""
cleanup() {
    [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
mkdir -p /run/sshd "$work/authorized"
ssh-keygen -q -t ed25519 -N '' -f "$work/host"
ssh-keygen -q -t ed25519 -N '' -f "$work/client"
user="$(id -un)"
cp "$work/client.pub" "$work/authorized/$user"
chmod 755 "$work/authorized"
chmod 644 "$work/authorized/$user"
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
cipher="chacha20-poly1305@openssh.com"
cat >"$work/sshd_config" <<CONFIG
Port $port
ListenAddress 127.0.0.1
HostKey $work/host
PidFile $work/sshd.pid
AuthorizedKeysFile $work/authorized/%u
UsePAM yes
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
Ciphers $cipher
Compression no
CONFIG
/usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
sshd_pid=$!
until grep -q "Server listening" "$work/sshd.log"; do
    kill -0 "$sshd_pid" 2>/dev/null || { cat "$work/sshd.log"; exit 1; }
    sleep 0.1
done
# 256 MiB of printable text in lines of 76 characters.
{ base64 /dev/urandom || true; } | head -c $((256 << 20)) >"$work/text"
"$build/terminal_bench" "$port" "$user" "$work/client" "$work/text" "$cipher"
