#!/usr/bin/env bash
# GMS HDF5 projects: the project converter's scan and builders, the HDF5 converter class and the
# HDF5 readers. Inputs are bundles of files: no length control, so that they may grow from the
# seeds' few kilobytes up to the 64 KB limit.
exec bash "$(dirname "${BASH_SOURCE[0]}")/run_target.sh" hdf5 -len_control=0 "$@"
