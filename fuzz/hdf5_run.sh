#!/usr/bin/env bash
# GMS HDF5 projects: the project converter's scan and builders, and the HDF5 converter class.
exec bash "$(dirname "${BASH_SOURCE[0]}")/run_target.sh" hdf5 "$@"
