#!/bin/sh
# Checks the Debian packages and the locale that building and testing need; installs what is
# missing when run as root, otherwise prints the one command that would.
set -e
pkgs="cmake ninja-build g++ lld bison libncurses-dev libgtest-dev locales"
# Wanted but not needed: a newer lld packs the relative relocations (CMakeLists.txt uses it when
# it is there); a machine that cannot install it builds without.
optional="lld-16"
missing=""
for p in $pkgs; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing="$missing $p"
    fi
done
have_locale() {
    locale -a 2>/dev/null | grep -qi '^en_US\.utf-\{0,1\}8$'
}
if [ -n "$missing" ]; then
    if [ "$(id -u)" = 0 ]; then
        export DEBIAN_FRONTEND=noninteractive
        log=$(mktemp)
        if ! { apt-get update -qq && apt-get install -y -qq $missing; } >"$log" 2>&1; then
            cat "$log" >&2
            rm -f "$log"
            exit 1
        fi
        rm -f "$log"
    else
        echo "missing packages; run: apt-get install -y$missing" >&2
        exit 1
    fi
fi
for p in $optional; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' &&
        [ "$(id -u)" = 0 ]; then
        { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$p"; } >/dev/null 2>&1 ||
            echo "optional package $p not installed; building without it" >&2
    fi
done
if ! have_locale; then
    if [ "$(id -u)" = 0 ]; then
        if ! grep -q '^en_US.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
            echo 'en_US.UTF-8 UTF-8' >>/etc/locale.gen
        fi
        locale-gen >/dev/null 2>&1 || localedef -i en_US -f UTF-8 en_US.UTF-8
    else
        echo "missing locale en_US.UTF-8; as root run: localedef -i en_US -f UTF-8 en_US.UTF-8" >&2
        exit 1
    fi
fi
