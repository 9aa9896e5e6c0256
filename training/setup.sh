#!/usr/bin/env bash
# Makes the training venv (training/.venv): Python 3.11, the CPU build of PyTorch and the ONNX
# exporter's packages, at pinned versions. Training is run by hand, never by CI or the tests.
set -euo pipefail
cd "$(dirname "$0")"
PYTHON=${PYTHON:-python3.11}
TORCH_WHEEL=${TORCH_WHEEL:-/opt/wheels/torch-2.13.0+cpu-cp311-cp311-manylinux_2_28_x86_64.whl}
"$PYTHON" -m venv .venv
.venv/bin/pip install --quiet --upgrade pip
if [ -f "$TORCH_WHEEL" ]; then
    .venv/bin/pip install --quiet "$TORCH_WHEEL"
else
    .venv/bin/pip install --quiet torch==2.13.0 --index-url https://download.pytorch.org/whl/cpu
fi
.venv/bin/pip install --quiet -r requirements.txt
