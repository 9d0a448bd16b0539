# bench/ratios.awk: the figures of a benchmark that runs our client ("vrex") and a reference on the
# cases "large" and "small", each run one line:
#   <who> <case> <wall seconds> <cpu seconds> [<peak resident KiB>]
# With -v name=<benchmark> (and -v rss=1 to add our client's peak memory over all runs), prints
#   <name> median of N: large speed ratio X.XX, small speed ratio Y.YY, cpu ratio Z.ZZ[, max rss MiB R]
#   <name>: large speed ratio X.XX, small speed ratio Y.YY, cpu ratio Z.ZZ[, max rss MiB R]
# The first line only with more than one run of each; the last is each client's best run of each
# case (least wall time; least CPU time). The median line takes each client's median run instead
# (the middle one; the mean of the two middle ones for an even count), which a loaded machine
# moves less than the best. speed = reference wall time / ours per case; cpu = our CPU time over
# both cases / the reference's.
function sort(a, n,   i, j, t) {
  for (i = 2; i <= n; i++)
    for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
}
function pick(which, a, n) {
  sort(a, n)
  if (which == "best") return a[1]
  return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
function figure(which,   who, c, k, i, w, p, wall, cpu, oc, rc, line) {
  for (who in whos) for (c in cases) {
    k = who SUBSEP c
    for (i = 1; i <= runs[k]; i++) { w[i] = walls[k, i]; p[i] = cpus[k, i] }
    wall[k] = pick(which, w, runs[k])
    cpu[k] = pick(which, p, runs[k])
  }
  oc = cpu["vrex", "large"] + cpu["vrex", "small"]
  rc = cpu["reference", "large"] + cpu["reference", "small"]
  line = sprintf("large speed ratio %.2f, small speed ratio %.2f, cpu ratio %.2f",
    wall["reference", "large"] / wall["vrex", "large"],
    wall["reference", "small"] / wall["vrex", "small"], oc / rc)
  if (rss) line = line sprintf(", max rss MiB %d", (maxrss + 1023) / 1024)
  return line
}
{
  who = $1; c = $2; k = who SUBSEP c
  whos[who] = 1; cases[c] = 1
  n = ++runs[k]
  walls[k, n] = $3 + 0; cpus[k, n] = $4 + 0
  if (who == "vrex" && $5 + 0 > maxrss) maxrss = $5 + 0
}
END {
  least = -1
  for (k in runs) if (least < 0 || runs[k] < least) least = runs[k]
  if (least > 1) printf "%s median of %d: %s\n", name, least, figure("median")
  printf "%s: %s\n", name, figure("best")
}
