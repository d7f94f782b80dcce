#!/usr/bin/env bash
# The driver folders must stay freestanding: only these standard headers, no names of the
# stand-in PC or the host, no heap, exceptions, RTTI or virtual calls.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2
dirs="driver display lines shapes text cursor bitmap"
status=0
bad_includes=$(grep -rhoE '#include <[^>]+>' $dirs | sort -u | grep -vE '<(cstdint|cstddef|array|type_traits|utility|limits|climits|bit)>')
if [ -n "$bad_includes" ]; then echo "hosted headers in the driver: $bad_includes"; status=1; fi
hits=$(grep -rnE '\b(machine::|host::|new |delete |throw |try \{|catch ?\(|dynamic_cast|typeid|virtual |malloc|std::(vector|string|function|map))' $dirs | grep -v '^\S*:\s*//' )
if [ -n "$hits" ]; then echo "not freestanding:"; echo "$hits"; status=1; fi
bad_quotes=$(grep -rnE '#include "(machine|host|tools)/' $dirs)
if [ -n "$bad_quotes" ]; then echo "the driver includes the PC or the host:"; echo "$bad_quotes"; status=1; fi
[ $status -eq 0 ] && echo "driver sources are freestanding"
exit $status
