#!/usr/bin/env bash
# scripts/install-deps.sh: what each set holds (the player's set starts no server), and how an install
# behaves, with apt-get, dpkg-query, systemctl, id and sleep replaced by stubs that write down what they were
# asked: one line says what goes in, no service may start meanwhile, a busy apt is waited for, apt's error
# is shown, and no service the install enabled stays enabled. Usage: install-deps-test.sh SOURCE_FOLDER
set -euo pipefail
script=$(cd "$1" && pwd)/scripts/install-deps.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
has() { grep -qxF -- "$2" <<<"$1"; }

# The sets.
run=$("$script" --list run)
farm=$("$script" --list farm)
test=$("$script" --list test)
ci=$("$script" --list ci)
[ "$(wc -l <<<"$run")" -ge 20 ] || fail "the run set is short: $run"
for p in openssh-server slurmctld slurmd munge clang-14 libclang-rt-14-dev lintian libgtest-dev xvfb; do
  has "$run" "$p" && fail "the run set holds $p"
done
for p in cmake libsdl2-dev gstreamer1.0-plugins-good help2man; do
  has "$run" "$p" || fail "the run set lacks $p"
done
for p in openssh-server slurmctld slurmd munge libgtest-dev xvfb lintian; do
  has "$test" "$p" || fail "the test set lacks $p"
done
has "$test" clang-14 && fail "the test set holds clang-14"
has "$ci" clang-14 || fail "the ci set lacks clang-14"
contains() {   # contains BIG SMALL NAME: every package of SMALL is in BIG
  local p
  for p in $2; do has "$1" "$p" || fail "$3 lacks $p"; done
}
contains "$farm" "$run" "farm (of run)"
contains "$test" "$farm" "test (of farm)"
contains "$ci" "$test" "ci (of test)"

code=0
"$script" --list nothing >/dev/null 2>"$work/err" || code=$?
[ "$code" -eq 2 ] && grep -qF 'no set "nothing"' "$work/err" || fail "an unknown set: exit $code, $(cat "$work/err")"
code=0
"$script" >/dev/null 2>&1 || code=$?
[ "$code" -eq 2 ] || fail "no set: exit $code, expected 2"

# An install, through stubs. STUB_MISSING names the packages dpkg-query calls missing; the apt-get stub
# records its arguments and what policy-rc.d answers while it installs, and enables ssh.service as
# openssh-server's maintainer script would; STUB_FAIL makes it fail as apt does.
bin=$work/bin
mkdir -p "$bin"
cat >"$bin/dpkg-query" <<'EOF'
#!/bin/sh
for p; do :; done
case " $STUB_MISSING " in *" $p "*) exit 1 ;; esac
printf 'install ok installed'
EOF
cat >"$bin/id" <<'EOF'
#!/bin/sh
echo 0
EOF
cat >"$bin/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $*" >>"$STUB_LOG"
if [ -n "${STUB_BUSY:-}" ] && [ ! -e "$STUB_BUSY" ]; then
  touch "$STUB_BUSY"
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)"
  exit 100
fi
case " $* " in *" install "*) ;; *) exit 0 ;; esac
if [ -n "${STUB_FAIL:-}" ]; then
  echo "E: Unable to locate package $STUB_MISSING"
  exit 100
fi
code=0
sh "$LUMARIS_POLICY_RC_D" ssh start || code=$?
echo "policy-rc.d: $code" >>"$STUB_LOG"
echo "ssh.service enabled enabled" >>"$STUB_ENABLED"
EOF
cat >"$bin/sleep" <<'EOF'
#!/bin/sh
echo "sleep $*" >>"$STUB_LOG"
EOF
cat >"$bin/systemctl" <<'EOF'
#!/bin/sh
case "$1" in
  list-unit-files) cat "$STUB_ENABLED" ;;
  disable) echo "systemctl $*" >>"$STUB_LOG" ;;
esac
EOF
chmod +x "$bin"/*

install() {   # install ARGS...: the script with the stubs; its exit code in $code, stderr in $work/err
  rm -f "$STUB_LOG"
  printf 'cron.service enabled enabled\n' >"$STUB_ENABLED"
  code=0
  PATH=$bin:$PATH "$script" "$@" >"$work/out" 2>"$work/err" || code=$?
  touch "$STUB_LOG"
}
export STUB_LOG=$work/calls STUB_ENABLED=$work/enabled LUMARIS_POLICY_RC_D=$work/policy-rc.d

STUB_MISSING="" install test
[ "$code" -eq 0 ] && [ ! -s "$work/err" ] && [ ! -s "$STUB_LOG" ] ||
  fail "nothing missing: exit $code, stderr \"$(cat "$work/err")\", calls \"$(cat "$STUB_LOG")\""

STUB_MISSING="openssh-server munge" install test
[ "$code" -eq 0 ] || fail "an install: exit $code, $(cat "$work/err")"
[ "$(cat "$work/err")" = "install-deps: installing munge openssh-server" ] ||
  fail "an install says: \"$(cat "$work/err")\""
[ ! -s "$work/out" ] || fail "an install writes on standard output: $(cat "$work/out")"
grep -qxF "apt-get -q -o DPkg::Lock::Timeout=300 install -y --no-install-recommends munge openssh-server" "$STUB_LOG" ||
  fail "apt-get install, waiting for the lock: $(cat "$STUB_LOG")"
grep -qF "DPkg::Lock::Timeout=300 update" "$STUB_LOG" || fail "apt-get update, waiting for the lock: $(cat "$STUB_LOG")"
grep -qxF "policy-rc.d: 101" "$STUB_LOG" || fail "services could start during the install: $(cat "$STUB_LOG")"
[ ! -e "$LUMARIS_POLICY_RC_D" ] || fail "policy-rc.d left behind after an install"
grep -q "^systemctl disable .*ssh.service" "$STUB_LOG" || fail "ssh.service left enabled: $(cat "$STUB_LOG")"
grep -q "^systemctl disable .*cron.service" "$STUB_LOG" && fail "a service enabled before the install was disabled"

# The package lists locked by another apt: said once, tried again, installed.
STUB_MISSING="munge" STUB_BUSY=$work/busy install test
[ "$code" -eq 0 ] || fail "an install after a busy apt: exit $code, $(cat "$work/err")"
[ "$(cat "$work/err")" = "install-deps: installing munge
install-deps: waiting for another package manager to finish" ] || fail "a busy apt: stderr \"$(cat "$work/err")\""
[ "$(grep -c "DPkg::Lock::Timeout=300 update" "$STUB_LOG")" -eq 2 ] && grep -qx "sleep 5" "$STUB_LOG" &&
  grep -q " install " "$STUB_LOG" || fail "a busy apt not waited for: $(cat "$STUB_LOG")"

STUB_MISSING="munge" STUB_FAIL=1 install run test
[ "$code" -eq 1 ] || fail "a failed apt-get: exit $code, expected 1"
grep -qxF "E: Unable to locate package munge" "$work/err" || fail "apt's error not shown: $(cat "$work/err")"
[ ! -e "$LUMARIS_POLICY_RC_D" ] || fail "policy-rc.d left behind after a failed install"

# A policy the machine has is its own: used as it is, and left.
printf '#!/bin/sh\nexit 101\n# the machine'"'"'s own\n' >"$LUMARIS_POLICY_RC_D"
STUB_MISSING="munge" install ci
[ "$code" -eq 0 ] || fail "an install beside a policy of the machine's: exit $code, $(cat "$work/err")"
grep -qF "the machine's own" "$LUMARIS_POLICY_RC_D" 2>/dev/null || fail "the machine's policy-rc.d was changed or removed"

[ "$failures" -eq 0 ] && echo "install-deps: all checks passed"
exit "$failures"
