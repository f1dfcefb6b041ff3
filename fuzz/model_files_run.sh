#!/usr/bin/env bash
# Model files as the player opens them: the model loader (scripts and soundtrack extracted from
# the trailer, the soundtrack opened) and the check before loading.
exec bash "$(dirname "${BASH_SOURCE[0]}")/run_target.sh" model_files "$@"
