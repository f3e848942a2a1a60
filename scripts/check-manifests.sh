#!/usr/bin/env bash
# Checks packaging/kubernetes/*.yaml offline: kustomize builds them (kubectl kustomize, where
# kubectl is installed) and every document matches the Kubernetes API schema
# (packaging/kubernetes/validate, through npm). kubectl's own --dry-run=client needs a cluster to
# fetch the schema from, so it is not used.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
if command -v kubectl >/dev/null; then
  if kubectl kustomize packaging/kubernetes >/dev/null; then
    echo "kubectl kustomize packaging/kubernetes: builds"
  else
    status=1
  fi
else
  echo "kubectl is not installed: kustomize not checked"
fi
if ! command -v npm >/dev/null; then
  echo "npm is not installed: schema not checked"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp packaging/kubernetes/validate/package.json packaging/kubernetes/validate/validate.mjs "$scratch/"
(cd "$scratch" && npm install --silent --no-audit --no-fund --no-package-lock >/dev/null)
node "$scratch/validate.mjs" packaging/kubernetes/*.yaml || status=1
exit $status
