#!/usr/bin/env bash
# tests/layering/check-includes.sh SOURCE_DIR: each folder includes only headers of the folders
# it stands on: shared/ -> auto_update/ -> main_window/ -> single_sender/, batch_sender/.
# Prints every include that reaches upwards and exits 1 when there is one.
set -euo pipefail
root=$1
status=0

headers_of() { for d in "$@"; do (cd "$root/$d" && ls -- *.h 2>/dev/null) || true; done; }

# check FOLDER FOLDER_ABOVE...: no file of FOLDER includes a header of a folder above it.
check() {
  local folder=$1 header file
  shift
  for header in $(headers_of "$@"); do
    [ ! -e "$root/$folder/$header" ] || continue # a header of its own by the same name
    while IFS= read -r file; do
      echo "FAIL layering: $file includes $header, which lives above ${folder%/}/"
      status=1
    done < <(grep -rlE --include='*.h' --include='*.cpp' "^#include \"$header\"" "$root/$folder" || true)
  done
}

check shared auto_update main_window single_sender batch_sender
check auto_update main_window single_sender batch_sender
check main_window single_sender batch_sender
[ $status -ne 0 ] || echo "layering: every include points downwards"
exit $status
