#!/usr/bin/env bash
# The converter classes' inputs: MODFLOW-96 and MODFLOW-2000 name files and text packages,
# binary heads, budgets, concentration and link files, GMS text models and Visual MODFLOW models.
# Inputs are bundles of files: no length control, so that they may grow from the seeds' few
# kilobytes up to the 64 KB limit.
exec bash "$(dirname "${BASH_SOURCE[0]}")/run_target.sh" converter_inputs -len_control=0 "$@"
