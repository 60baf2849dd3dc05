#!/usr/bin/env bash
# The bash completion for yrtmount, run as bash-completion runs it.
# Argument: the completion file.
set -uo pipefail
completion=$1
command=yrtmount
# shellcheck source=completion_harness.sh
source "$(dirname "$0")/completion_harness.sh"
# Outside a real completion bash refuses compopt; what it sets is not compared here.
compopt() { :; }
cd "$work" || fail "no work folder"
expect "yrtmount --h" "--help"
expect "yrtmount -o ca" "cache="
expect "yrtmount -o allow_o" "allow_other"
# The project file first: project files and folders, then only folders.
expect "yrtmount " "a.yrt${n}sub"
expect "yrtmount -f -o cache=1M " "a.yrt${n}sub"
expect "yrtmount a.yrt " "sub"
expect "yrtmount -o cache=0 a.yrt " "sub"
expect "yrtmount a.yrt sub " ""
echo "ok"
