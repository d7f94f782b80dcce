#!/usr/bin/env bash
# The link of the 16-bit image is the driver's freestanding check: the driver's objects link,
# and each kind of hosted code added to them fails the link with its reason.
#   image_link_check.sh CXX LD LINKER_SCRIPT FLAGS_RSP OBJECTS_RSP
set -u
cxx=$1 ld=$2 script=$3 flags=$4 objects=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

link() {  # link [extra object] [root symbol]: the link's messages on stdout, its status returned
  local extra=() root=()
  [ -n "${1:-}" ] && extra=("$1")
  [ -n "${2:-}" ] && root=("--undefined=$2")
  "$ld" -m elf_i386 -T "$script" --gc-sections --no-check-sections --fatal-warnings \
    -o "$work/out.elf" "@$objects" "${extra[@]}" "${root[@]}" 2>&1
}

if ! out=$(link); then echo "the driver itself does not link:"; echo "$out"; exit 1; fi

# refuse NAME EXPECTED-MESSAGE EXTRA-FLAGS SOURCE: compiles SOURCE (which defines Probe), links
# it in and wants the link to fail saying EXPECTED-MESSAGE.
refuse() {
  local name=$1 expected=$2 extra=$3
  printf '%s\n' "$4" > "$work/$name.cpp"
  if ! "$cxx" "@$flags" $extra -Wno-error -c "$work/$name.cpp" -o "$work/$name.o" 2> "$work/$name.err"; then
    echo "$name: the probe does not compile:"; cat "$work/$name.err"; status=1; return
  fi
  if out=$(link "$work/$name.o" Probe); then
    echo "$name: links, but must not"; status=1
  elif ! grep -qF "$expected" <<< "$out"; then
    echo "$name: refused, but not for '$expected':"; echo "$out"; status=1
  else
    echo "$name: refused ($expected)"
  fi
}

refuse constructor "the driver needs a static constructor" "" \
  'struct S { S() { x = *(volatile int*)16; } int x; }; S s; extern "C" int Probe() { return s.x; }'
refuse heap "undefined symbol: operator new" "" \
  '#include <new>
   extern "C" int* Probe() { return new int(3); }'
refuse library "undefined symbol: strlen" "-fno-builtin" \
  'extern "C" unsigned long strlen(const char*); extern "C" unsigned long Probe(const char* s) { return strlen(s); }'
refuse virtual "the driver has a class with virtual functions" "" \
  'struct B { virtual int f() { return 1; } }; struct D : B { int f() override { return 2; } };
   B* volatile p; extern "C" int Probe() { static D d; p = &d; return p->f(); }'
refuse rtti "undefined symbol: vtable for __cxxabiv1::__class_type_info" "-frtti" \
  '#include <typeinfo>
   struct T {}; extern "C" const void* Probe() { return &typeid(T); }'
exit $status
