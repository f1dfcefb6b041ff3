#!/usr/bin/env bash
# The whole-file flipbook target: the file reader's block loop, plain and gzip, over the fixture
# flipbooks, models and damaged files.
exec bash "$(dirname "${BASH_SOURCE[0]}")/run_target.sh" flipbook_file "$@"
