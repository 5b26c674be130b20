#!/bin/sh
# The local test user of the password logins, made once per test run: useradd locks /etc/passwd, so
# parallel tests cannot each make their own. Writes "name password" to the given file, or nothing
# when not running as root. Usage: test_user.sh setup|cleanup <file> <home folder>
set -eu
comment="vantorel test user"
action=$1
file=$2
home=$3

# Users of runs that have ended: the comment ends in the pid of the run (the test runner) that made
# the user, so that runs of other working copies on the same machine keep theirs.
remove_leftovers() {
    getent passwd | awk -F: -v c="$comment" 'index($5, c) == 1 { print $1, $5 }' | while read -r name made; do
        run=${made##* }
        case "$run" in
        *[!0-9]* | "") ;;
        *) if kill -0 "$run" 2>/dev/null; then continue; fi ;;
        esac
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
    mkdir -p "$home/skel"
    chmod 0755 "$home"
    # An empty skeleton: the user's home holds no start-up files.
    useradd --comment "$comment $PPID" --shell /bin/sh --home-dir "$home/$name" --create-home \
        --skel "$home/skel" --no-user-group --gid nogroup "$name"
    echo "$name:$password" | chpasswd
    printf '%s %s\n' "$name" "$password" > "$file"
    ;;
cleanup)
    [ ! -s "$file" ] || userdel "$(cut -d' ' -f1 "$file")" 2>/dev/null || true
    remove_leftovers
    rm -f "$file"
    rm -rf "$home"
    ;;
esac
