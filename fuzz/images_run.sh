#!/usr/bin/env bash
# Images: image headers, and image descriptions, control points and world files in projects.
# Inputs are bundles of files: no length control, so that they may grow up to the 64 KB limit.
exec bash "$(dirname "${BASH_SOURCE[0]}")/run_target.sh" images -len_control=0 "$@"
