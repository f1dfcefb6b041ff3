#!/usr/bin/env bash
# The project converter's text inputs: GMS text projects and everything they name, and geology
# files.
exec bash "$(dirname "${BASH_SOURCE[0]}")/run_target.sh" project_inputs "$@"
