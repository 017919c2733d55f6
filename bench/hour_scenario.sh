#!/usr/bin/env bash
# Prints an hour of mixed play as a quillon-sim scenario (216,000 frames at 60 a second), or as
# many hours as the first argument says: every minute switches on, boosts by keyboard and pad,
# jumps, drains and refills the reserve, changes vehicle, switches off, and loses the settings
# file for a few seconds.
set -euo pipefail
hours=${1:-1}

ini='[CONFIGURATION]
activateKeyScript=F5
infiniteNitro=0
maxVel=300
screenEffect=1
soundEffect=1
useWKey=1
allVehicles=0'

cat <<TOML
name = "$([ "$hours" = 1 ] && echo hour || echo "$hours hours")"
description = "$([ "$hours" = 1 ] && echo "an hour" || echo "$hours hours") of mixed play, for timing whole runs"
duration = $((hours * 3600)).0
ini = """
$ini
"""

[[vehicle]]
name = "sedan"
kind = "car"
speed = 20.0
cruiseSpeed = 22.0

[[vehicle]]
name = "dinghy"
kind = "boat"
speed = 10.0
cruiseSpeed = 12.0

[player]
vehicle = "sedan"
throttle = true
TOML

event() { # at, then key = value lines
  local at=$1
  shift
  printf '\n[[event]]\nat = %s\n' "$at"
  printf '%s\n' "$@"
}

for ((minute = 0; minute < 60 * hours; ++minute)); do
  t=$((minute * 60))
  event $((t + 1)) 'keyTap = "F5"'                                   # switch on
  event $((t + 3)) 'speed = 20.0'                                    # back under the speed cap
  event $((t + 4)) 'keyDown = ["SHIFT", "W"]'                        # boost until the reserve is out
  event $((t + 6)) 'keyUp = ["SHIFT", "W"]' 'throttle = false' 'brake = true'
  event $((t + 8)) 'brake = false' 'throttle = true'                 # refilling from here
  event $((t + 19)) 'speed = 20.0'
  event $((t + 20)) 'controlDown = 191'                              # the pad's boost button
  event $((t + 21)) 'controlUp = 191'
  event $((t + 24)) 'inAir = true' 'onAllWheels = false'             # a jump, keys held through it
  event $((t + 24)) 'keyDown = ["SHIFT", "W"]'
  event $((t + 25)) 'inAir = false' 'onAllWheels = true'
  event $((t + 26)) 'keyUp = ["SHIFT", "W"]'
  event $((t + 30)) 'switchTo = "dinghy"'                            # no boost or gauge in a boat
  event $((t + 34)) 'enter = "sedan"' 'speed = 20.0'
  event $((t + 40)) 'keyDown = "F5"'                                 # held: switches off
  event $((t + 40)).5 'keyUp = "F5"'                               # released during the banner
  event $((t + 48)) 'removeIni = true'                               # the missing-file message
  event $((t + 52)) "ini = \"\"\"
$ini
\"\"\""
done
