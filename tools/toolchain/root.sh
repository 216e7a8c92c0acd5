#!/usr/bin/env bash
# The toolchain root: a Debian forky tree made with mmdebstrap, holding CPython 3.14, NumPy 2, a
# current compiler and the test tools. The host (Debian 12) has none of these.
#
#   root.sh ensure        make the root unless a complete one is cached
#   root.sh path          print the root's directory (after ensure)
#   root.sh run CMD...    run CMD inside the root, the checkout bind-mounted at its own path
#   root.sh check-host    run the host's setup step (installing mmdebstrap with apt) as a
#                         simulation that changes nothing, whether mmdebstrap is there or not
#
# The root lives outside the checkout, in $VERODAVI_ROOT_CACHE (default /var/cache/verodavi-toolchain),
# keyed by a hash of packages.txt, the suite and the mirror. It is assembled in a temporary
# directory and renamed into place only when complete, so an interrupted setup leaves nothing a
# later run would trust. Needs no terminal and reads no standard input.
#
# Making the root (mmdebstrap, apt on the host) and entering it (a private mount namespace, bind
# mounts, chroot) need root privileges; as another user it says so and stops.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)
suite=forky
mirror=${VERODAVI_MIRROR:-http://deb.debian.org/debian}
cache=${VERODAVI_ROOT_CACHE:-/var/cache/verodavi-toolchain}
# The forky Release file on the mirror is past its Valid-Until date.
aptopt='Acquire::Check-Valid-Until "false"'

packages=$(sed -e 's/#.*//' "$here/packages.txt" | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
key=$(printf '%s\n%s\n%s\n' "$suite" "$mirror" "$packages" | sha256sum | cut -c1-16)
root=$cache/root-$key

log() { printf 'toolchain: %s\n' "$*" >&2; }

# apt-get -o takes Name=value; the quoted form above is only for mmdebstrap's --aptopt.
host_apt() {
    DEBIAN_FRONTEND=noninteractive apt-get -o Acquire::Check-Valid-Until=false "$@" </dev/null >&2
}

# Installs mmdebstrap on the host when it is missing. "simulate" runs the same two apt steps without
# changing the host, mmdebstrap present or not: the index update lists what it would fetch, and the
# install is resolved as on a host that has none of the packages.
ensure_mmdebstrap() {
    local update=() install=()
    if [ "${1:-}" = simulate ]; then
        update=(--print-uris)
        install=(--simulate -o Dir::State::status=/dev/null)
    else
        command -v mmdebstrap >/dev/null && return
        log "installing mmdebstrap on the host"
    fi
    host_apt "${update[@]}" update -q
    host_apt "${install[@]}" install -y -q mmdebstrap
}

need_root() {  # what needs it, why
    [ "$(id -u)" = 0 ] && return
    log "$1 needs root privileges ($2)."
    log "Run as root (for example with sudo), or install Python 3.14 with NumPy 2 and pytest, CMake,"
    log "Ninja and a C++23 compiler on the host, where ./dev then runs without the root."
    exit 1
}

ensure() {
    [ -e "$root/.complete" ] && return
    need_root "making the toolchain root" "apt and mmdebstrap, writing $cache"
    mkdir -p "$cache"
    exec 9>"$cache/.lock"
    flock 9
    if [ -e "$root/.complete" ]; then exec 9>&-; return; fi
    ensure_mmdebstrap
    # Holding the lock, no other setup is running: whatever temporary tree is left was interrupted.
    rm -rf "$cache"/.tmp-* "$root"
    local tmp
    tmp=$(mktemp -d "$cache/.tmp-$key.XXXXXX")
    log "making the $suite root in $root (about a minute)"
    local include
    include=$(printf '%s' "$packages" | paste -sd, -)
    mmdebstrap --variant=apt --aptopt="$aptopt" --include="$include" \
        "$suite" "$tmp/root" "$mirror" </dev/null >"$tmp/log" 2>&1 \
        || { tail -n 30 "$tmp/log" >&2; log "mmdebstrap failed"; exit 1; }
    printf '%s\n' "$packages" >"$tmp/root/.complete"
    mv -T "$tmp/root" "$root"
    rm -rf "$tmp"
    # Roots of earlier package lists are no longer used.
    find "$cache" -maxdepth 1 -name 'root-*' ! -name "root-$key" -exec rm -rf {} + 2>/dev/null || true
    exec 9>&-
}

run() {
    need_root "entering the toolchain root" "a private mount namespace, bind mounts and chroot"
    ensure
    unshare --mount --propagation private true 2>/dev/null || {
        log "cannot make a private mount namespace (unshare --mount): entering the toolchain root needs"
        log "the CAP_SYS_ADMIN capability, which a container has only when it runs privileged"
        exit 1
    }
    local cwd=$PWD
    local inner
    read -r -d '' inner <<'INNER' || true
set -eu
root=$1 top=$2 cwd=$3
shift 3
mount --rbind /dev "$root/dev"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
mkdir -p "$root$top"
mount --bind "$top" "$root$top"
# A linked git worktree keeps its repository elsewhere; mount that too so git works inside.
if [ -f "$top/.git" ]; then
    common=$(sed -n 's/^gitdir: //p' "$top/.git" | sed 's,/worktrees/[^/]*$,,')
    if [ -d "$common" ]; then mkdir -p "$root$common"; mount --bind "$common" "$root$common"; fi
fi
# Keep the caller's directory when it is outside the checkout.
case "$cwd" in
    "$top"|"$top"/*) ;;
    /) ;;
    *) if [ -d "$cwd" ]; then mkdir -p "$root$cwd"; mount --bind "$cwd" "$root$cwd"; fi ;;
esac
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
envs=(HOME=/root PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin LANG=C.UTF-8 VERODAVI_IN_ROOT=1)
for v in $(compgen -e); do
    case "$v" in VERODAVI_*|PYTEST_ADDOPTS|CMAKE_BUILD_PARALLEL_LEVEL|CI|TERM) envs+=("$v=${!v}") ;; esac
done
exec chroot "$root" /usr/bin/env -i "${envs[@]}" /bin/bash -c 'cd "$0" 2>/dev/null || cd /; exec "$@"' "$cwd" "$@"
INNER
    # Enter a private mount namespace: every mount made inside disappears with the command.
    exec unshare --mount --propagation private -- /bin/bash -c "$inner" inner "$root" "$top" "$cwd" "$@"
}

case "${1:-}" in
    ensure) ensure ;;
    path) ensure; printf '%s\n' "$root" ;;
    run) shift; run "$@" ;;
    check-host) ensure_mmdebstrap simulate ;;
    *) echo "usage: $0 ensure | path | run CMD... | check-host" >&2; exit 2 ;;
esac
