#!/usr/bin/env bash
# The project converter's text inputs: GMS text projects and everything they name, and geology
# files. Inputs are bundles of files: no length control, so that they may grow from the seeds'
# few kilobytes up to the 64 KB limit.
exec bash "$(dirname "${BASH_SOURCE[0]}")/run_target.sh" project_inputs -len_control=0 "$@"
