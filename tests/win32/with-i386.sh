#!/usr/bin/env bash
# Usage: with-i386.sh COMMAND [ARGS...]
# Runs COMMAND where 32-bit x86 Linux programs (the 32-bit Wine loader, the native32 tests) can
# execute. Kernels built with IA-32 emulation run them directly and nothing is changed. Elsewhere
# qemu-i386 runs them through a binfmt_misc entry that exists only while COMMAND runs: the entry
# is system-wide, and while it is there every 32-bit program on the machine (a wine64 prefix's
# 32-bit helpers included) goes through the emulator. It is removed on every way out.
#   SLEEVO_I386=qemu    use the emulator even where the kernel runs 32-bit programs itself
#   SLEEVO_I386=native  never register the entry
# Exits with COMMAND's status; 125 when 32-bit programs cannot be run at all.
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: with-i386.sh COMMAND [ARGS...]" >&2; exit 2; }

# Already inside a run that made 32-bit programs work (script/host called from the smoke run).
if [ -n "${SLEEVO_I386_READY:-}" ]; then exec "$@"; fi

say() { echo "with-i386: $*" >&2; }
# ld.so of the i386 C library: an i386 executable that is there whenever anything 32-bit is.
probe() { /lib/ld-linux.so.2 --version >/dev/null 2>&1; }

sudo_() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
binfmt=/proc/sys/fs/binfmt_misc
entry=$binfmt/qemu-i386
# Ours whichever user's cache the link was in.
ours() { [ -e "$entry" ] && grep -qx 'interpreter .*/sleevo/qemu-i386-binfmt-P' "$entry"; }
remove() { ours && echo -1 | sudo_ tee "$entry" >/dev/null; }
# One holder of the entry at a time: a second run waits rather than losing the entry midway.
lock=/run/lock/sleevo-i386.lock
[ -d /run/lock ] || lock=/tmp/sleevo-i386.lock
exec 8>"$lock"
# An entry of ours that no run holds was left by a run that was killed: it would send every
# 32-bit program through the emulator, the probe below included.
if ours && flock -n 8; then
  remove
  flock -u 8
fi

mode=${SLEEVO_I386:-auto}
# An entry of ours that another run holds answers the probe through qemu: not the kernel's own.
if [ "$mode" != qemu ] && ! ours && probe; then
  SLEEVO_I386_READY=native exec "$@" 8>&-
fi
if [ "$mode" = native ]; then
  say "this kernel does not run 32-bit programs (SLEEVO_I386=native forbids the emulator)"
  exit 125
fi

interp_dir=${XDG_CACHE_HOME:-$HOME/.cache}/sleevo
# script/bootstrap's qemu-i386 (Debian trixie's); the release's own qemu 7.2 runs the native32
# tests but crashes 32-bit Wine (its SIGSEGV reaches Wine with the trap number -1).
qemu=$interp_dir/qemu-user/qemu-i386
if [ ! -x "$qemu" ]; then
  qemu=/usr/bin/qemu-i386-static
  [ -x "$qemu" ] || { say "no qemu-i386 (run script/bootstrap)"; exit 125; }
  say "using $qemu: 32-bit Wine crashes under it; script/bootstrap fetches one that runs it"
  # That version hands out guest memory where the host's own mappings may already sit, among them
  # the place of 32-bit Wine's shared user data (0x7ffe0000); one reserved 4 GB range avoids it.
  export QEMU_RESERVED_VA=${QEMU_RESERVED_VA:-0xfffe0000}
fi
# Debian's qemu treats argv[0] as preserved (the P flag) when its name ends in -binfmt-P.
interp=$interp_dir/qemu-i386-binfmt-P
mkdir -p "$interp_dir" && ln -sfn "$qemu" "$interp" || { say "cannot link $interp"; exit 125; }

flock 8

if [ ! -e "$binfmt/register" ]; then
  sudo_ mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null
  [ -e "$binfmt/register" ] || { say "binfmt_misc is not available; 32-bit programs cannot run here"; exit 125; }
fi
if [ -e "$entry" ]; then
  # Left by a run of ours that was killed (we hold the lock, so no run of ours is using it).
  if ours; then remove; else say "an i386 binfmt entry of someone else's exists: using it as it is"; fi
fi

registered=no
if [ ! -e "$entry" ]; then
  # The i386 ELF header: class 32-bit, little-endian, an executable or shared object, machine 3.
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  trap 'remove' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  if ! printf ':qemu-i386:M::%s:%s:%s:OPF' "$magic" "$mask" "$interp" | sudo_ tee "$binfmt/register" >/dev/null; then
    say "cannot register the i386 binfmt entry"
    exit 125
  fi
  registered=yes
fi
probe || { say "32-bit programs do not run even through $qemu"; exit 125; }

# Not exec: the trap must outlive COMMAND. The lock stays here: a wineserver that COMMAND leaves
# behind must not hold it.
SLEEVO_I386_READY=qemu "$@" 8>&- &
child=$!
trap 'kill -TERM $child 2>/dev/null; wait $child; exit 143' TERM
trap 'kill -TERM $child 2>/dev/null; wait $child; exit 130' INT
trap 'kill -HUP $child 2>/dev/null; wait $child; exit 129' HUP
wait $child
rc=$?
[ $registered = yes ] && remove
exit $rc
