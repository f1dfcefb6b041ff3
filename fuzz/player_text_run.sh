#!/usr/bin/env bash
# The player's texts: model-file trailers, view scripts played on the network without a display,
# journals and the settings file.
exec bash "$(dirname "${BASH_SOURCE[0]}")/run_target.sh" player_text "$@"
