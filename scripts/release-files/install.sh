#!/bin/sh
# Installs vrex from this unpacked archive for the current user, without root:
#   PREFIX/bin/vrex
#   PREFIX/share/bash-completion/completions/vrex   (found by bash-completion for ~/.local; the
#                                                    installer says what to do for another PREFIX)
#   PREFIX/share/zsh/site-functions/_vrex            (add this folder to zsh's fpath)
#   PREFIX/share/fish/vendor_completions.d/vrex.fish (found by fish for ~/.local)
#   PREFIX/share/man/man1/vrex.1, vrex-*.1           (the manual pages: man vrex, man vrex-run)
# The prefix must stay writable by the user: vrex replaces its own executable when it updates.
#
#   ./install.sh [--prefix DIR]               install (default prefix: ~/.local)
#   ./install.sh [--prefix DIR] --uninstall   remove what install put there, and the folders
#                                             it uses below DIR once they are empty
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
fish_completion=$prefix/share/fish/vendor_completions.d/vrex.fish
man_dir=$prefix/share/man/man1
# The folders that hold the files, deepest first: --uninstall removes those left empty.
folders="$prefix/bin $prefix/share/bash-completion/completions $prefix/share/bash-completion
$prefix/share/zsh/site-functions $prefix/share/zsh $prefix/share/fish/vendor_completions.d
$prefix/share/fish $man_dir $prefix/share/man $prefix/share"

if [ "$uninstall" -eq 1 ]; then
  for f in "$bin" "$bash_completion" "$zsh_completion" "$fish_completion" "$man_dir"/vrex.1 \
    "$man_dir"/vrex-*.1; do
    if [ -e "$f" ] || [ -L "$f" ]; then
      rm -f "$f" || { echo "install.sh: cannot remove $f" >&2; exit 1; }
      echo "removed $f"
    fi
  done
  for d in $folders; do
    if [ -d "$d" ] && [ ! -L "$d" ] && [ -z "$(ls -A "$d")" ] && rmdir "$d" 2>/dev/null; then
      echo "removed $d/"
    fi
  done
  exit 0
fi

here=$(cd "$(dirname "$0")" && pwd)
for f in vrex completions/vrex.bash completions/_vrex completions/vrex.fish man/vrex.1; do
  [ -f "$here/$f" ] || { echo "install.sh: $here/$f is missing; run it from the unpacked archive" >&2; exit 1; }
done

# Every folder that gets a file must be writable now, and stay so for the self-update: refuse
# rather than ask for root.
for d in "$prefix/bin" "$prefix/share/bash-completion/completions" "$prefix/share/zsh/site-functions" \
  "$prefix/share/fish/vendor_completions.d" "$man_dir"; do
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
put "$here/completions/vrex.fish" "$fish_completion" 644
# The pages of an older version that this one no longer has go first.
for f in "$man_dir"/vrex-*.1; do
  if [ -f "$f" ] && [ ! -f "$here/man/$(basename "$f")" ]; then rm -f "$f"; fi
done
for f in "$here"/man/*.1; do
  put "$f" "$man_dir/$(basename "$f")" 644 >/dev/null
done
echo "installed $man_dir/vrex.1 and $(($(ls "$here"/man/*.1 | wc -l) - 1)) command pages beside it"

case ":${PATH:-}:" in
  *":$prefix/bin:"*) ;;
  *) echo "note: $prefix/bin is not on PATH; add it to use vrex by name" ;;
esac
# bash-completion (2.11, Debian 12's) looks in the user's data folder and in XDG_DATA_DIRS, not
# beside PATH; fish in the same places, below fish/vendor_completions.d.
searched=":${BASH_COMPLETION_USER_DIR:-${XDG_DATA_HOME:-${HOME:-}/.local/share}/bash-completion}/completions:"
old_ifs=$IFS
IFS=:
for d in ${XDG_DATA_DIRS:-/usr/local/share:/usr/share}; do searched="$searched$d/bash-completion/completions:"; done
IFS=$old_ifs
case $searched in
  *":$prefix/share/bash-completion/completions:"*) ;;
  *) echo "note: bash-completion does not look in $prefix/share/bash-completion/completions; for bash completion, add this line to ~/.bashrc:"
     echo "  source '$bash_completion'" ;;
esac
echo "note: for zsh completion, put $prefix/share/zsh/site-functions on fpath before compinit"
case ":${XDG_DATA_HOME:-${HOME:-}/.local/share}:${XDG_DATA_DIRS:-/usr/share}:" in
  *":$prefix/share:"*) ;;
  *) if command -v fish >/dev/null 2>&1; then
       echo "note: for fish completion, add $prefix/share to XDG_DATA_DIRS (or copy $fish_completion to ~/.config/fish/completions)"
     fi ;;
esac
case ":$(manpath 2>/dev/null || true):" in
  *":$prefix/share/man:"*) ;;
  *) echo "note: for the manual pages, add $prefix/share/man to MANPATH (or: man -M $prefix/share/man vrex)" ;;
esac
# What was installed, to compare with the SHA256SUMS published beside the archive.
if command -v sha256sum >/dev/null 2>&1; then
  echo "vrex installed: $bin"
  echo "SHA-256: $(sha256sum <"$bin" | cut -d' ' -f1)"
fi
