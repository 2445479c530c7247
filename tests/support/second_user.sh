#!/usr/bin/env bash
# A second Unix user for the tests that need another user on the machine: a
# colleague's or a stranger's file beside a class. Run as root, it makes,
# once, the user gradebook-other (its own primary group) and the group
# gradebook-staff, which lists gradebook-other as a member and no one else,
# and prints the user's name; runs at the same moment make them once. Not
# root, it makes nothing, prints nothing on standard output and says why
# on standard error; both end with status 0, a failure to make them with 1.
#
#   user=$(bash tests/support/second_user.sh)   # "" when not root
set -euo pipefail
user=gradebook-other
group=gradebook-staff
if [ "$(id -u)" -ne 0 ]; then
  echo "second_user.sh: not root, so no second user is made" >&2
  exit 0
fi
exec 9>/tmp/gradebook-second-user.lock
flock 9
getent group "$group" >/dev/null || groupadd --system "$group"
getent passwd "$user" >/dev/null ||
  useradd --system --user-group --no-create-home --home-dir /nonexistent \
    --shell /usr/sbin/nologin "$user"
id -nG "$user" | tr ' ' '\n' | grep -qx "$group" || usermod -a -G "$group" "$user"
echo "$user"
