#!/bin/sh
# printf -v formatting into a variable 100,000 times: numbers, strings, padding and %q.
# A shell without printf -v fails at once instead of timing a loop of errors.
printf -v t '%s' x 2>/dev/null && [ "$t" = x ] || exit 1
i=0
while [ "$i" -lt 25000 ]; do
    printf -v a '%05d:%s' "$i" name
    printf -v b '%-8s|%x|%c' "$a" "$i" word
    printf -v c '%s=%q' key "a b"
    printf -v d '%d.%d.%d' 10 "$i" 255
    i=$((i + 1))
done
[ "$d" = 10.24999.255 ]
