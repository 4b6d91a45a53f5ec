#!/usr/bin/env bash
# Runs a command in a D-Bus session of its own with an unlocked GNOME keyring
# in a home of its own, so that keyring tests never touch the user's keyring.
set -euo pipefail
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" VORAZO_TEST_KEYRING=1
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The keyring's password is only this throw-away keyring's.
dbus-run-session -- bash -c 'printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "$@"' keyring "$@"
