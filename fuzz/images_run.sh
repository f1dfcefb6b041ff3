#!/usr/bin/env bash
# Images: image headers, and image descriptions, control points and world files in projects.
exec bash "$(dirname "${BASH_SOURCE[0]}")/run_target.sh" images "$@"
