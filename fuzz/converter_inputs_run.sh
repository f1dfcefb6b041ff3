#!/usr/bin/env bash
# The converter classes' inputs: MODFLOW-96 and MODFLOW-2000 name files and text packages,
# binary heads, budgets, concentration and link files, GMS text models and Visual MODFLOW models.
exec bash "$(dirname "${BASH_SOURCE[0]}")/run_target.sh" converter_inputs "$@"
