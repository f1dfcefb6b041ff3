#!/usr/bin/env bash
# The texts that name files: control-point and world files of images, the file tags file and
# path variables, the player's command line and the block a later start forwards.
exec bash "$(dirname "${BASH_SOURCE[0]}")/run_target.sh" path_inputs "$@"
