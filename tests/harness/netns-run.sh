#!/usr/bin/env bash
# netns-run.sh COMMAND [ARG ...]
#
# Runs COMMAND inside a fresh network and mount namespace:
#  - only the loopback interface exists (and is up);
#  - /etc/hosts, /etc/resolv.conf and /etc/nsswitch.conf are private copies, so
#    name look-ups use files first and then a DNS server on 127.0.0.1 only (a
#    test that needs DNS starts its own server there);
#  - the nscd and systemd-resolved sockets are hidden, since a Unix socket is
#    not bound to a network namespace and would reach the machine's resolver;
#  - /run/netns is private, so `ip netns add` makes router namespaces that
#    vanish with this one.
# LARKSPUR_NETNS_DIR names a scratch folder that holds the private files; the
# hosts file there is the one bind-mounted on /etc/hosts, so a test may write it.
# LARKSPUR_IN_NETNS=1 tells COMMAND it runs in such a namespace.
#
# Every call makes a namespace of its own, also when it is made from inside
# another one: ./test.sh runs the whole suite in one, and a test that needs
# its own veth pairs or hosts file makes a second one inside it.
set -euo pipefail

# Set only for the second stage of this call, never handed on to COMMAND.
if [ "${LARKSPUR_NETNS_STAGE:-}" != inside ]; then
  user_ns=()
  [ "$(id -u)" -eq 0 ] || user_ns=(--user --map-root-user)
  exec unshare "${user_ns[@]}" --net --mount --fork -- env LARKSPUR_NETNS_STAGE=inside "$0" "$@"
fi
unset LARKSPUR_NETNS_STAGE
export LARKSPUR_IN_NETNS=1

mount --make-rprivate /
ip link set lo up

dir=$(mktemp -d /tmp/larkspur-netns.XXXXXX)
chmod 755 "$dir"
printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' > "$dir/hosts"
printf '# private resolver of a Larkspur test namespace\nnameserver 127.0.0.1\noptions timeout:1 attempts:1\n' > "$dir/resolv.conf"
printf 'hosts: files dns\nnetworks: files\nservices: files\nprotocols: files\npasswd: files\ngroup: files\n' > "$dir/nsswitch.conf"
chmod 644 "$dir"/*

bind_over() { # bind_over FILE TARGET: works whether TARGET is a file or a link to one
  local target
  target=$(readlink -f "$2")
  if [ ! -e "$target" ]; then
    mkdir -p "$(dirname "$target")" 2>/dev/null || true
    : > "$target" 2>/dev/null || { mount -t tmpfs tmpfs "$(dirname "$target")"; : > "$target"; }
  fi
  mount --bind "$1" "$target"
}
bind_over "$dir/hosts" /etc/hosts
bind_over "$dir/resolv.conf" /etc/resolv.conf
bind_over "$dir/nsswitch.conf" /etc/nsswitch.conf
for sockdir in /run/nscd /var/run/nscd /run/systemd/resolve; do
  [ -d "$sockdir" ] && mount -t tmpfs tmpfs "$sockdir"
done
mkdir -p /run/netns
mount -t tmpfs tmpfs /run/netns

export LARKSPUR_NETNS_DIR=$dir
set +e
"$@"
rc=$?
set -e
# The mounts vanish with the namespace; the scratch folder is ours to remove.
umount /etc/hosts /etc/resolv.conf /etc/nsswitch.conf 2>/dev/null || true
rm -rf "$dir"
exit $rc
