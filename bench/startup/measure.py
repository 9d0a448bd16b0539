#!/usr/bin/env python3
"""measure.py <vrex> <hello> [runs]: CPU time (user + system) of `vrex --version`, `vrex help` and
the hello-world, each started alike (empty environment but for an empty login folder, output to
/dev/null), alternating, `runs` times each; prints the medians and, last, the ratios."""
import os
import statistics
import sys
import tempfile


def cpu_seconds(argv, env):
    devnull = os.open(os.devnull, os.O_RDWR)
    try:
        # posix_spawn (vfork + exec): the child's CPU time is the program's own, not a copy of ours.
        pid = os.posix_spawn(argv[0], argv, env, file_actions=[
            (os.POSIX_SPAWN_DUP2, devnull, 0),
            (os.POSIX_SPAWN_DUP2, devnull, 1),
            (os.POSIX_SPAWN_DUP2, devnull, 2)])
    finally:
        os.close(devnull)
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        sys.exit(f"{' '.join(argv)}: exit status {status}")
    return usage.ru_utime + usage.ru_stime


def main():
    vrex, hello = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 50
    with tempfile.TemporaryDirectory() as auth:
        env = {"VREX_AUTH_DIR": auth}
        cases = {"hello": [hello], "version": [vrex, "--version"], "help": [vrex, "help"]}
        times = {name: [] for name in cases}
        for _ in range(2):  # warm the page cache
            for argv in cases.values():
                cpu_seconds(argv, env)
        for _ in range(runs):
            for name, argv in cases.items():
                times[name].append(cpu_seconds(argv, env))
    median = {name: statistics.median(t) for name, t in times.items()}
    for name in cases:
        print(f"{name:8} median cpu {median[name] * 1e6:7.0f} us")
    size = os.path.getsize(vrex) / (1024 * 1024)
    print(f"startup: version ratio {median['version'] / median['hello']:.2f}, "
          f"help ratio {median['help'] / median['hello']:.2f}, size MiB {size:.1f}")


if __name__ == "__main__":
    main()
