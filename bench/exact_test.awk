# An exact two-sided permutation test of the ratio of two sides' geometric
# means: every way of labelling the runs as two sides of equal size is as
# likely when the sides do not differ. Input: one line, side A's values, "|",
# side B's. Prints LABEL, B's geometric mean over A's, and the p-value.
{
  n = 0
  for (i = 1; i <= NF; i++) {
    if ($i == "|") continue
    if ($i <= 0) { printf "%s: n/a (a run took 0 ms)\n", label; exit }
    v[n++] = log($i)
  }
  half = n / 2
  for (i = 0; i < half; i++) { sa += v[i]; sb += v[i + half] }
  observed = sb / half - sa / half
  for (mask = 0; mask < 2 ^ n; mask++) {
    count = 0; x = 0; y = 0
    for (i = 0; i < n; i++) {
      if (int(mask / 2 ^ i) % 2) { count++; y += v[i] } else x += v[i]
    }
    if (count != half) continue
    splits++
    d = y / half - x / half
    if ((d < 0 ? -d : d) >= (observed < 0 ? -observed : observed) - 1e-12) extreme++
  }
  printf "%s: %.3f (geometric means); exact two-sided p = %d/%d = %.3f\n",
    label, exp(observed), extreme, splits, extreme / splits
}
