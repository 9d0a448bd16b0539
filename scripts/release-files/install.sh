#!/bin/sh
# Installs vrex from this unpacked archive for the current user, without root:
#   PREFIX/bin/vrex
#   PREFIX/share/bash-completion/completions/vrex   (found by bash-completion for PREFIX/bin on PATH)
#   PREFIX/share/zsh/site-functions/_vrex            (add this folder to zsh's fpath)
# The prefix must stay writable by the user: vrex replaces its own executable when it updates.
#
#   ./install.sh [--prefix DIR]               install (default prefix: ~/.local)
#   ./install.sh [--prefix DIR] --uninstall   remove what install put there
set -eu

usage() {
  echo "usage: $0 [--prefix DIR] [--uninstall]" >&2
  exit 2
}

prefix=""
uninstall=0
while [ $# -gt 0 ]; do
  case $1 in
    --prefix)
      [ $# -ge 2 ] || usage
      prefix=$2
      shift 2
      ;;
    --prefix=*)
      prefix=${1#--prefix=}
      shift
      ;;
    --uninstall)
      uninstall=1
      shift
      ;;
    -h | --help)
      echo "usage: $0 [--prefix DIR] [--uninstall]"
      exit 0
      ;;
    *) usage ;;
  esac
done
if [ -z "$prefix" ]; then
  [ -n "${HOME:-}" ] || { echo "install.sh: HOME is not set; give --prefix DIR" >&2; exit 1; }
  prefix=$HOME/.local
fi
case $prefix in
  /*) ;;
  *) prefix=$(pwd)/$prefix ;;
esac

bin=$prefix/bin/vrex
bash_completion=$prefix/share/bash-completion/completions/vrex
zsh_completion=$prefix/share/zsh/site-functions/_vrex

if [ "$uninstall" -eq 1 ]; then
  for f in "$bin" "$bash_completion" "$zsh_completion"; do
    if [ -e "$f" ] || [ -L "$f" ]; then
      rm -f "$f" || { echo "install.sh: cannot remove $f" >&2; exit 1; }
      echo "removed $f"
    fi
  done
  exit 0
fi

here=$(cd "$(dirname "$0")" && pwd)
for f in vrex completions/vrex.bash completions/_vrex; do
  [ -f "$here/$f" ] || { echo "install.sh: $here/$f is missing; run it from the unpacked archive" >&2; exit 1; }
done

# Every folder that gets a file must be writable now, and stay so for the self-update: refuse
# rather than ask for root.
for d in "$prefix/bin" "$prefix/share/bash-completion/completions" "$prefix/share/zsh/site-functions"; do
  if ! mkdir -p "$d" 2>/dev/null || ! [ -w "$d" ] || ! probe=$(mktemp "$d/.vrex-install.XXXXXX" 2>/dev/null); then
    echo "install.sh: $d is not writable by $(id -un)." >&2
    echo "vrex updates itself in place, so install it where you can write without root:" >&2
    echo "  $0 --prefix DIR      (default: ~/.local)" >&2
    exit 1
  fi
  rm -f "$probe"
done

# Each file is copied beside its place and renamed over it, so a running vrex is never
# overwritten mid-file.
put() {  # put <source> <target> <mode>
  tmp=$(mktemp "$2.XXXXXX")
  cp "$1" "$tmp"
  chmod "$3" "$tmp"
  mv -f "$tmp" "$2"
  echo "installed $2"
}
put "$here/vrex" "$bin" 755
put "$here/completions/vrex.bash" "$bash_completion" 644
put "$here/completions/_vrex" "$zsh_completion" 644

case ":${PATH:-}:" in
  *":$prefix/bin:"*) ;;
  *) echo "note: $prefix/bin is not on PATH; add it to use vrex by name" ;;
esac
echo "note: for zsh completion, put $prefix/share/zsh/site-functions on fpath before compinit"
