#!/usr/bin/env bash
# bench/describe-work-dir.sh <dir>: one line for the head of a benchmark's output with what its
# figures depend on besides the code: the file system under <dir> (the work directory: a disk
# file system and tmpfs write very differently) and how busy the machine is as the runs begin.
#   work directory /tmp/tmp.XXXX: ext4 on /dev/vda; load average 0.52 0.31 0.20 on 2 cpus
set -euo pipefail
dir=${1:?usage: describe-work-dir.sh <dir>}
fs=$(findmnt -n -o FSTYPE,SOURCE -T "$dir" 2>/dev/null | awk 'END { if (NR) print $1 " on " $2 }') ||
  fs=""
# Without findmnt, the kernel's name of the file system kind ("ext2/ext3" for ext4 too).
[ -n "$fs" ] || fs=$(stat -f -c %T "$dir")
read -r one five fifteen _ </proc/loadavg
echo "work directory $dir: $fs; load average $one $five $fifteen on $(nproc) cpus"
