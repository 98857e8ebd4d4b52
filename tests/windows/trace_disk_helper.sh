#!/usr/bin/env bash
# trace_disk_check's helper: reads what the check prints (Windows line ends), passes every line
# on, and does what it asks to the game folders under the work folder while the run records.
# Usage: trace_disk_check.exe run ... | trace_disk_helper.sh <work folder> <chattr>
set -u
work=$1
chattr=$2
while IFS= read -r line; do
  line=${line%$'\r'}
  echo "$line"
  case $line in
  'lock locked') "$chattr" +i "$work/locked" ;;
  'vanish vanished') rm -rf "$work/vanished" ;;
  esac
done
