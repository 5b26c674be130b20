#!/bin/sh
# The local test user of the password logins, made once per test run: useradd locks /etc/passwd, so
# parallel tests cannot each make their own. Writes "name password" to the given file, or nothing
# when not running as root. Usage: test_user.sh setup|cleanup <file> <home folder>
set -eu
comment="vantorel test user"
action=$1
file=$2
home=$3

remove_leftovers() {
    getent passwd | awk -F: -v c="$comment" '$5 == c { print $1 }' | while read -r name; do
        userdel "$name" 2>/dev/null || true
    done
}

if [ "$(id -u)" -ne 0 ]; then
    : > "$file"
    exit 0
fi
case "$action" in
setup)
    remove_leftovers
    name="vtest-$(od -An -N4 -tx1 /dev/urandom | tr -d ' \n')"
    password="$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')"
    mkdir -p "$home"
    chmod 0755 "$home"
    useradd --comment "$comment" --shell /bin/sh --home-dir "$home/$name" --create-home --no-user-group \
        --gid nogroup "$name"
    echo "$name:$password" | chpasswd
    printf '%s %s\n' "$name" "$password" > "$file"
    ;;
cleanup)
    remove_leftovers
    rm -f "$file"
    rm -rf "$home"
    ;;
esac
