#!/usr/bin/env bash
# The benchmarks (make bench; not part of make test). Under Wine on a
# virtual display with a tray, Vantrel.exe is measured against the
# benchmark's own minimal tray program (tests/bench/bench_stand_in.cpp),
# which makes the same calls and nothing else:
#   1. the keyboard hook's cost per key event: SendInput waits until every
#      low-level hook has answered, so the time per SendInput shows it;
#      compared with a hook that only calls CallNextHookEx;
#   2. the time from SendInput of Caps Lock to the icon's NIM_MODIFY, from
#      the time stamps of relay traces (1 ms resolution);
#   3. wake-ups and CPU time over 60 idle seconds: returns of GetMessageW
#      and calls of Beep from relay traces; the CPU time from /proc (under
#      Wine a Windows process is a Unix process; Wine's GetProcessTimes of
#      another process was seen going backwards, so it is not used);
#   4. start-up and memory: the time from the process's start to the return
#      of its first NIM_ADD (the first icon docked) and to its first
#      GetMessageW (the event loop), from trace time stamps, and resident
#      and private memory after 10 s idle, from /proc; the two programs are
#      started in turn, several times each, and the medians compared;
#   5. key events during the version check: in fresh processes of
#      tests/bench/bench_check_keys.cpp, the program's hook on the main
#      thread, F24 sent every 10 ms from a second thread and each SendInput
#      timed, while the program's version check runs against a server on
#      127.0.0.1, a first time and then again; the longest wait of a key
#      event during each, medians over the processes.
# Usage: tools/run-bench.sh [build-dir]
#   VANTREL_BENCH_IDLE=seconds  length of the idle measurement (default 60)
#   VANTREL_BENCH_RAW=1         also print every single run of 1 and 4
#   VANTREL_BENCH_STARTS=n      starts of each program in 4 (default 5)
#   VANTREL_BENCH_ONLY=startup  only 4, start-up and memory
#   VANTREL_BENCH_ONLY=check    only 5, key events during the version check
#   VANTREL_BENCH_CHECK_RUNS=n  processes in 5 (default 5)
#   VANTREL_BENCH_PROGRAM=path  another Vantrel.exe to measure (an older build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
idle_seconds=${VANTREL_BENCH_IDLE:-60}
only=${VANTREL_BENCH_ONLY:-}
case $only in
  ''|startup|check) ;;
  *) echo "VANTREL_BENCH_ONLY is startup or check, not '$only'" >&2; exit 1 ;;
esac
for exe in Vantrel bench_keys bench_stand_in bench_startup_costs bench_check_keys; do
  [ -f "$build/$exe.exe" ] || { echo "no $build/$exe.exe: build first" >&2; exit 1; }
done

. "$top/tools/wine-env.sh"
work=$build/bench
mkdir -p "$work"
export WINEPREFIX=$work/prefix
wine_prefix_ready "$WINEPREFIX"
start_virtual_display
trayer --edge bottom --align right --widthtype pixel --width 200 --heighttype pixel --height 24 \
  >/dev/null 2>&1 &
trayer_pid=$!
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  kill "$trayer_pid" 2>/dev/null || true
  stop_virtual_display
}
trap cleanup EXIT
# The prefix's daemons inherit the first process's output: start them quietly.
wine cmd /c exit >/dev/null 2>&1 || true

# Vantrel with its language files, and no settings file: the defaults
# (both keys monitored, beeping on).
app_unix=$WINEPREFIX/drive_c/vantrel-bench
app='C:\vantrel-bench\Vantrel.exe'
rm -rf "$app_unix"
mkdir -p "$app_unix/lang" "$app_unix/doc"
cp "${VANTREL_BENCH_PROGRAM:-$build/Vantrel.exe}" "$app_unix/Vantrel.exe"
cp "$top"/lang/* "$app_unix/lang/" 2>/dev/null || true
cp "$top"/doc/* "$app_unix/doc/" 2>/dev/null || true

keys() { WINEDEBUG=-all wine "$build/bench_keys.exe" "$@" | tr -d "\r"; }
relay_include() {
  WINEDEBUG=-all wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d "$1" /f >/dev/null 2>&1
}
# start NAME LOG [relay] PROGRAM ARGS...: starts a Windows program in the
# background; its Unix pid goes into the variable NAME.
start() {
  local name=$1 log=$2 debug=-all
  shift 2
  if [ "$1" = relay ]; then debug=-all,+relay,+pid,+timestamp; shift; fi
  WINEDEBUG=$debug wine "$@" >/dev/null 2>"$log" &
  started+=($!)
  printf -v "$name" '%s' $!
}
stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  sleep 1
}
ready() { keys wait-window "$1" 20000 >/dev/null && sleep 2; }
median() { tr ' ' '\n' | sort -g | awk 'NF {v[++n] = $1} END {print (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}'; }

F24=0x87      # a key that nothing on the desktop uses
CAPS=0x14
echo "== Vantrel benchmarks (Wine $(wine --version 2>/dev/null), $(nproc) cores)"
if [ -z "$only" ]; then

# -- 1. hook cost per key event ----------------------------------------------
# Four rounds; in each every program is started once and measured three
# times, so that a slow spell of the machine hits all of them alike. The
# best run is the one least disturbed by the rest of the machine.
echo "-- keyboard hook: time per SendInput key event (4 rounds x 3 runs of 2000 events, 200 for Caps Lock; median / best)"
declare -A times=()
measure() {  # measure LABEL TITLE PROGRAM ARGS...: per-event times for F24 and Caps Lock
  local label=$1 title=$2 pid
  shift 2
  start pid "$work/$label-hook.err" "$@"
  ready "$title"
  for _ in 1 2 3; do
    times[$label-other]+=" $(keys events 1000 $F24 | sed -n 's/.*us_per_event=//p')"
  done
  # Fewer Caps Lock presses: each one has the tray host repaint an icon,
  # and a long backlog there slows every later key event of the desktop.
  for _ in 1 2 3; do
    times[$label-caps]+=" $(keys events 100 $CAPS | sed -n 's/.*us_per_event=//p')"
    sleep 1
  done
  stop "$pid"
  sleep 2
}
for _ in 1 2 3 4; do
  times[none-other]+=" $(keys events 1000 $F24 | sed -n 's/.*us_per_event=//p')"
  measure bare "Vantrel bench stand-in" "$build/bench_stand_in.exe" bare-hook
  measure tray "Vantrel bench stand-in" "$build/bench_stand_in.exe" tray
  measure vantrel "Vantrel 1.02 (x64)" "$app"
done
m() { echo ${times[$1]} | median; }
if [ -n "${VANTREL_BENCH_RAW:-}" ]; then
  for key in "${!times[@]}"; do echo "   runs of $key:${times[$key]}"; done
fi
best() { echo ${times[$1]} | tr ' ' '\n' | sort -g | awk 'NF {print; exit}'; }
row() {  # row LABEL KEY: median and best of the other key and of Caps Lock
  printf '   %-28s %7.1f / %7.1f us other key   %7.1f / %7.1f us Caps Lock\n' "$1" \
    "$(m "$2-other")" "$(best "$2-other")" "$(m "$2-caps")" "$(best "$2-caps")"
}
printf '   %-28s %7.1f / %7.1f us\n' "no hook" "$(m none-other)" "$(best none-other)"
row "bare hook (CallNextHookEx)" bare
row "stand-in tray program" tray
row "Vantrel" vantrel
ratios() { echo "medians $(ratio "$(m "$1")" "$(m "$2")")x, best runs $(ratio "$(best "$1")" "$(best "$2")")x"; }
echo "   Vantrel / bare hook, other key:      $(ratios vantrel-other bare-other) (target <= 1.1)"
echo "   Vantrel / stand-in tray, other key:  $(ratios vantrel-other tray-other)"
echo "   Vantrel / stand-in tray, Caps Lock:  $(ratios vantrel-caps tray-caps) (each press changes the icon)"

# -- 2. SendInput of Caps Lock to NIM_MODIFY -----------------------------------
echo "-- Caps Lock: SendInput (key-down) to the icon's NIM_MODIFY, 30 presses 300 ms apart"
relay_include 'user32.SendInput;user32.CallNextHookEx;shell32.Shell_NotifyIconW'
latency() {  # latency NAME TITLE PROGRAM ARGS...: "total max to-hook hook-to-modify seen" (medians, ms)
  local name=$1 title=$2 pid
  shift 2
  start pid "$work/$name-latency.err" relay "$@"
  ready "$title"
  WINEDEBUG=-all,+relay,+pid,+timestamp wine "$build/bench_keys.exe" presses 30 $CAPS 300 \
    >/dev/null 2>"$work/$name-keys.err"
  sleep 1
  stop "$pid"
  /usr/bin/python3 - "$work/$name-keys.err" "$work/$name-latency.err" <<'EOF'
import re, statistics, sys
call = re.compile(r'^(\d+\.\d+):[0-9a-f]+:[0-9a-f]+:Call (\w+)\.(\w+)\(([0-9a-f]*)')
def calls(path, function):
    out = []
    for line in open(path, errors="replace"):
        m = call.match(line)
        if m and m[3] == function:
            out.append((float(m[1]), int(m[4] or "0", 16)))
    return out
def first_after(times, t):
    later = [u for u in times if u >= t]
    return later[0] if later and later[0] - t < 0.25 else None
downs = [t for i, (t, _) in enumerate(calls(sys.argv[1], "SendInput")) if i % 2 == 0]
hooks = [t for t, _ in calls(sys.argv[2], "CallNextHookEx")]
modifies = [t for t, message in calls(sys.argv[2], "Shell_NotifyIconW") if message == 1]
total, delivery, program = [], [], []
for t in downs:
    hook, modify = first_after(hooks, t), first_after(modifies, t)
    if modify is not None:
        total.append((modify - t) * 1000)
        if hook is not None and hook <= modify:
            delivery.append((hook - t) * 1000)
            program.append((modify - hook) * 1000)
median = lambda values: statistics.median(values) if values else 0
print(f"{median(total):.1f} {max(total, default=0):.1f} {median(delivery):.1f} {median(program):.1f} "
      f"{len(total)}/{len(downs)}")
EOF
}
read -r tray_median tray_max tray_delivery tray_hook tray_seen < <(latency stand-in "Vantrel bench stand-in" \
  "$build/bench_stand_in.exe" tray)
read -r vantrel_median vantrel_max vantrel_delivery vantrel_hook vantrel_seen < <(latency vantrel \
  "Vantrel 1.02 (x64)" "$app")
echo "   (medians in ms; SendInput to the hook is Wine's delivery, the hook to NIM_MODIFY the program's own)"
printf '   stand-in tray program   total %5.1f (max %5.1f) = SendInput to hook %5.1f + hook to NIM_MODIFY %4.1f  [%s presses]\n' \
  "$tray_median" "$tray_max" "$tray_delivery" "$tray_hook" "$tray_seen"
printf '   Vantrel                 total %5.1f (max %5.1f) = SendInput to hook %5.1f + hook to NIM_MODIFY %4.1f  [%s presses]\n' \
  "$vantrel_median" "$vantrel_max" "$vantrel_delivery" "$vantrel_hook" "$vantrel_seen"
echo "   Vantrel / stand-in tray, total: $(ratio "$vantrel_median" "$tray_median")x (target: median <= 2 ms)"

# -- 3. idle wake-ups and CPU time ---------------------------------------------
echo "-- idle for $idle_seconds s: wake-ups and CPU time (both programs side by side)"
relay_include 'user32.GetMessageW;kernel32.Beep;kernelbase.Beep'
start vantrel_pid "$work/vantrel-idle.err" relay "$app"
start tray_pid "$work/stand-in-idle.err" relay "$build/bench_stand_in.exe" tray
ready "Vantrel 1.02 (x64)"
ready "Vantrel bench stand-in"
proc_cpu() { awk '{print ($14 + $15) * 1000 / '"$(getconf CLK_TCK)"'}' "/proc/$1/stat"; }
clock_now() { awk '{print $1}' /proc/uptime; }
mark_start=$(clock_now)
v0=$(proc_cpu "$vantrel_pid"); t0=$(proc_cpu "$tray_pid")
sleep "$idle_seconds"
v1=$(proc_cpu "$vantrel_pid"); t1=$(proc_cpu "$tray_pid")
mark_end=$(clock_now)
stop "$vantrel_pid"
stop "$tray_pid"
# Relay time stamps are the system's monotonic clock in seconds, as
# /proc/uptime: count what falls between the two marks.
count() {  # count LOG: "<GetMessageW returns> <Beep calls>" of the program
  /usr/bin/python3 - "$1" "$mark_start" "$mark_end" <<'EOF'
import re, sys
line_re = re.compile(r'^(\d+\.\d+):([0-9a-f]+):[0-9a-f]+:(Call|Ret ) (\w+)\.(\w+)\(')
start, end = float(sys.argv[2]), float(sys.argv[3])
calls = [m for m in map(line_re.match, open(sys.argv[1], errors="replace")) if m]
# The log also holds helpers that Wine starts (a console host): the
# program is the process that beeps.
programs = {m[2] for m in calls if m[4].lower() == "kernel32" and m[5] == "Beep"}
window = [m for m in calls if m[2] in programs and start <= float(m[1]) <= end]
returns = sum(1 for m in window if m[3] == "Ret " and m[5] == "GetMessageW")
beeps = sum(1 for m in window if m[3] == "Call" and m[4].lower() == "kernel32" and m[5] == "Beep")
print(returns, beeps)
EOF
}
read -r vantrel_wakes vantrel_beeps < <(count "$work/vantrel-idle.err")
read -r tray_wakes tray_beeps < <(count "$work/stand-in-idle.err")
cpu() { awk -v a="$1" -v b="$2" 'BEGIN {if (a == "" || b == "") print "n/a"; else printf "%.0f", b - a}'; }
printf '   stand-in tray program   %3d wake-ups of its thread, %3d Beep calls on its worker, CPU %s ms\n' \
  "$tray_wakes" "$tray_beeps" "$(cpu "$t0" "$t1")"
printf '   Vantrel                 %3d wake-ups of its thread, %3d Beep calls on its worker, CPU %s ms\n' \
  "$vantrel_wakes" "$vantrel_beeps" "$(cpu "$v0" "$v1")"
echo "   (target: only the 5-second timer, at most $(( (idle_seconds * 13 + 59) / 60 )) wake-ups in $idle_seconds s)"
fi

# -- 4. start-up time and memory -----------------------------------------------
if [ -z "$only" ] || [ "$only" = startup ]; then
starts=${VANTREL_BENCH_STARTS:-5}
echo "-- start-up: process start to the first tray icon and to the event loop; memory after 10 s idle ($starts starts each, in turn; medians)"
relay_include 'shell32.Shell_NotifyIconW;user32.GetMessageW'
unix_pid() {  # unix_pid EXE-NAME: the Unix process of that Windows program in this prefix
  local p
  for p in /proc/[0-9]*; do
    { tr '\0' '\n' <"$p/cmdline"; } 2>/dev/null | grep -qi "$1\$" || continue
    { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" || continue
    echo "${p#/proc/}"
    return 0
  done
  return 1
}
kib() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status"; }
declare -A startup=()
# Wine ends the prefix's desktop and services when the last program ends:
# a waiting program keeps them up, so that no start pays for booting them.
start keeper "$work/keeper.err" "$build/bench_keys.exe" wait-window "no such window" 3600000
one_start() {  # one_start LABEL EXE-NAME TITLE PROGRAM ARGS...
  local label=$1 name=$2 title=$3 log=$work/$1-start.err tick windows_pid pid
  shift 3
  # The program inherits the launcher's output: a file, not a pipe that
  # would stay open as long as the program runs.
  WINEDEBUG=-all,+relay,+timestamp,+pid,+loaddll wine "$build/bench_keys.exe" launch "$@" \
    >"$log.out" 2>"$log"
  read -r tick windows_pid < <(tr -d '\r' <"$log.out" | sed -n 's/^tick=\([0-9]*\) pid=\([0-9]*\).*/\1 \2/p')
  echo "$windows_pid" >"$log.pid"
  ready "$title" || true
  pid=$(unix_pid "$name") || { echo "   $label: no process found" >&2; return; }
  sleep 8  # with ready's 2 s: 10 s idle
  startup[$label-rss]+=" $(kib "$pid" VmRSS)"
  startup[$label-anon]+=" $(kib "$pid" RssAnon)"
  kill "$pid" 2>/dev/null || true
  while [ -e "/proc/$pid" ]; do sleep 0.1; done
  read -r to_icon to_loop < <(/usr/bin/python3 - "$log" "$tick" "$windows_pid" <<'EOF'
import re, sys
line_re = re.compile(r'^(\d+\.\d+):([0-9a-f]+):([0-9a-f]+):(Call|Ret ) (\w+)\.(\w+)\(([0-9a-f]*)')
start = int(sys.argv[2]) / 1000
# The log also holds the launcher and the console host that Wine starts.
program = f"{int(sys.argv[3]):04x}"
icon = loop = None
adding = set()
for line in open(sys.argv[1], errors="replace"):
    m = line_re.match(line)
    if not m or m[2] != program:
        continue
    t, thread, kind, function = float(m[1]), m[3], m[4], m[6]
    if function == "Shell_NotifyIconW" and icon is None:
        if kind == "Call" and int(m[7] or "0", 16) == 0:
            adding.add(thread)
        elif kind == "Ret " and thread in adding:
            icon = t
    elif function == "GetMessageW" and kind == "Call" and loop is None:
        loop = t
ms = lambda t: f"{(t - start) * 1000:.0f}" if t is not None else "nan"
print(ms(icon), ms(loop))
EOF
  )
  startup[$label-icon]+=" $to_icon"
  startup[$label-loop]+=" $to_loop"
  sleep 1
}
for _ in $(seq "$starts"); do
  one_start stand-in bench_stand_in.exe "Vantrel bench stand-in" "$build/bench_stand_in.exe" tray
  one_start vantrel Vantrel.exe "Vantrel 1.02 (x64)" "$app"
done
sm() { echo ${startup[$1]} | median; }
if [ -n "${VANTREL_BENCH_RAW:-}" ]; then
  for key in "${!startup[@]}"; do echo "   starts of $key:${startup[$key]}"; done
fi
mb() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
printf '   %-24s %16s %16s %10s %10s\n' "" "to first icon" "to event loop" "VmRSS" "RssAnon"
printf '   %-24s %13s ms %13s ms %7s MB %7s MB\n' "stand-in tray program" \
  "$(sm stand-in-icon)" "$(sm stand-in-loop)" "$(mb "$(sm stand-in-rss)")" "$(mb "$(sm stand-in-anon)")"
printf '   %-24s %13s ms %13s ms %7s MB %7s MB\n' "Vantrel" \
  "$(sm vantrel-icon)" "$(sm vantrel-loop)" "$(mb "$(sm vantrel-rss)")" "$(mb "$(sm vantrel-anon)")"
printf '   %-24s %15sx %15sx %9sx %9sx\n' "Vantrel / stand-in" \
  "$(ratio "$(sm vantrel-icon)" "$(sm stand-in-icon)")" "$(ratio "$(sm vantrel-loop)" "$(sm stand-in-loop)")" \
  "$(ratio "$(sm vantrel-rss)" "$(sm stand-in-rss)")" "$(ratio "$(sm vantrel-anon)" "$(sm stand-in-anon)")"
echo "   (targets: to first icon <= 1.3x, private memory (RssAnon) <= 1.3x)"
echo "   libraries loaded before the event loop (last start of each):"
/usr/bin/python3 - "$work/stand-in-start.err" "$work/vantrel-start.err" <<'EOF'
import re, sys
loaded = re.compile(r'^[0-9.]+:([0-9a-f]+):.*Loaded L"([^"]+)"')
def before_loop(path):
    program = f"{int(open(path + '.pid').read()):04x}"
    names = []
    for line in open(path, errors="replace"):
        if line.split(":")[1:2] == [program] and "Call user32.GetMessageW" in line:
            break
        m = loaded.search(line)
        if m and m[1] == program:
            name = m[2].split("\\")[-1].lower()
            if name not in names and name != "bench_keys.exe":
                names.append(name)
    return names
stand_in, vantrel = before_loop(sys.argv[1]), before_loop(sys.argv[2])
extra = [n for n in vantrel if n not in stand_in]
print(f"   stand-in {len(stand_in)}, Vantrel {len(vantrel)}; only Vantrel: " + (", ".join(extra) or "none"))
EOF
echo "-- where Vantrel's start-up goes: its start-up pieces one by one in one process (tests/bench/bench_startup_costs.cpp)"
costs=$WINEPREFIX/drive_c/vantrel-costs
rm -rf "$costs"
mkdir -p "$costs/lang"
cp "$build/bench_startup_costs.exe" "$costs/"
cp "$top"/lang/* "$costs/lang/" 2>/dev/null || true
WINEDEBUG=-all wine "$costs/bench_startup_costs.exe" 'C:\vantrel-costs\' 2>/dev/null | tr -d '\r'
fi

# -- 5. key events during the version check --------------------------------------
if [ -z "$only" ] || [ "$only" = check ]; then
check_runs=${VANTREL_BENCH_CHECK_RUNS:-5}
echo "-- version check: the longest time a key event (F24 every 10 ms) waits for the hook while a check runs on the hook's thread ($check_runs fresh processes, a first and 4 later checks in each; medians)"
site=$work/site
mkdir -p "$site"
printf '1.02' >"$site/vantrel.vsn"
rm -f "$work/http.port" "$work/http.log"
# The version file on 127.0.0.1, on a port that the system picks; the
# server ends with the script, or by itself after half an hour.
/usr/bin/python3 - "$site" "$work/http.port" "$work/http.log" <<'EOF' &
import functools, http.server, os, sys, threading
site, port_file, log = sys.argv[1:4]
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        with open(log, "a") as out:
            out.write(format % args + "\n")
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=site))
with open(port_file + ".new", "w") as out:
    out.write(str(server.server_address[1]))
os.rename(port_file + ".new", port_file)
timer = threading.Timer(1800, server.shutdown)
timer.daemon = True
timer.start()
server.serve_forever()
EOF
started+=($!)
for _ in $(seq 100); do [ -s "$work/http.port" ] && break; sleep 0.1; done
[ -s "$work/http.port" ] || { echo "the HTTP server did not start" >&2; exit 1; }
port=$(cat "$work/http.port")
# Keeps the prefix's desktop and services up between the processes.
start check_keeper "$work/check-keeper.err" "$build/bench_keys.exe" wait-window "no such window" 3600000
declare -A check=()
field() { sed -n "s/^$1 .*$2=\([^ ]*\).*/\1/p" "$out"; }  # field LINE NAME: a figure of the process's output
for run in $(seq "$check_runs"); do
  out=$work/check-$run.out
  WINEDEBUG=-all wine "$build/bench_check_keys.exe" "http://127.0.0.1:$port/" 4 2>/dev/null | tr -d '\r' >"$out" || true
  if [ -z "$(field first max_ms)" ]; then
    echo "   process $run gave no figures: $(head -c 200 "$out")" >&2
    continue
  fi
  for part in first later connectivity between; do
    check[$part-max]+=" $(field "$part" max_ms)"
    check[$part-time]+=" $(field "$part" span_ms)"
    check[$part-keys]+=" $(field "$part" keys)"
  done
  check[results]+=" $(sed -n 's/^results=\([^ ]*\) failed_sends=\(.*\)/\1\/\2/p' "$out")"
done
cm() { echo ${check[$1]:-} | median; }
printf '   %-36s %9s %11s %11s   %s\n' "" "longest" "time" "key events" "longest wait in each process (ms)"
check_row() {  # check_row LABEL PART: the medians of one kind of span
  printf '   %-36s %6.1f ms %8.1f ms %11s   %s\n' "$1" "$(cm "$2-max")" "$(cm "$2-time")" "$(cm "$2-keys")" \
    "${check[$2-max]:-}"
}
check_row "first check in a process" first
check_row "later checks (the longest of 4)" later
check_row "InternetGetConnectedState alone (4)" connectivity
printf '   %-36s %6.1f ms %11s %11s   %s\n' "no check running" "$(cm between-max)" "" "$(cm between-keys)" \
  "${check[between-max]:-}"
served=$(grep -c '"GET /vantrel.vsn HTTP/1.1" 200' "$work/http.log" 2>/dev/null || true)
echo "   results (3 = not newer) / failed SendInput calls, per process:${check[results]:- none}; version files served: ${served:-0}"
echo "   libraries the checks loaded (last process): $(sed -n 's/^loaded=//p' "$work/check-$check_runs.out" 2>/dev/null || true)"
echo "   (target: under Wine the first check's figure at most a later check's, and under 30 ms)"
fi
