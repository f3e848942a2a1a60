#!/usr/bin/env python3
"""Turns a StatefulSet into the Pods it would make, for `podman kube play`.

podman plays Pods but not StatefulSets. Each Pod gets the StatefulSet's pod template as it is
(the same containers, probes, security settings and volumes), the name <set>-<ordinal>, and
for each volume claim template the claim a StatefulSet binds: <claim>-<set>-<ordinal>.
podman 4.3 keeps an emptyDir in a named volume called after the pod's volume, which every pod
would then share; each emptyDir is therefore renamed <pod>-<volume> (and its mounts with it), so
that each pod has its own, as on Kubernetes.

  kube_pods.py STATEFULSET.yaml --ordinal N [--name POD] [--claims-of M]
      prints the Pod (with --name, a pod of that name; with --claims-of, on pod M's claims)
  kube_pods.py STATEFULSET.yaml --probe liveness|readiness
      prints the probe's exec command, one argument per line
  kube_pods.py STATEFULSET.yaml --grace
      prints terminationGracePeriodSeconds (30 when not given)
"""

import argparse
import copy
import sys

import yaml


def stateful_set(path):
    with open(path, encoding="utf-8") as f:
        for doc in yaml.safe_load_all(f):
            if doc and doc.get("kind") == "StatefulSet":
                return doc
    sys.exit(f"{path}: no StatefulSet")


def pod(sts, ordinal, name=None, claims_of=None):
    set_name = sts["metadata"]["name"]
    template = copy.deepcopy(sts["spec"]["template"])
    spec = template["spec"]
    claims_ordinal = ordinal if claims_of is None else claims_of
    volumes = spec.setdefault("volumes", [])
    for claim in sts["spec"].get("volumeClaimTemplates", []):
        claim_name = claim["metadata"]["name"]
        volumes.append({
            "name": claim_name,
            "persistentVolumeClaim": {"claimName": f"{claim_name}-{set_name}-{claims_ordinal}"},
        })
    metadata = template.get("metadata", {})
    metadata["name"] = name or f"{set_name}-{ordinal}"
    renamed = {}
    for volume in volumes:
        if "emptyDir" in volume:
            renamed[volume["name"]] = volume["name"] = f"{metadata['name']}-{volume['name']}"
    for container in spec.get("initContainers", []) + spec["containers"]:
        for mount in container.get("volumeMounts", []):
            mount["name"] = renamed.get(mount["name"], mount["name"])
    # A StatefulSet's pods take the set's own name for their host name as well.
    spec.setdefault("hostname", metadata["name"])
    return {"apiVersion": "v1", "kind": "Pod", "metadata": metadata, "spec": spec}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("statefulset")
    parser.add_argument("--ordinal", type=int)
    parser.add_argument("--name")
    parser.add_argument("--claims-of", type=int)
    parser.add_argument("--probe", choices=["liveness", "readiness"])
    parser.add_argument("--grace", action="store_true")
    args = parser.parse_args()
    sts = stateful_set(args.statefulset)
    if args.grace:
        print(sts["spec"]["template"]["spec"].get("terminationGracePeriodSeconds", 30))
        return
    if args.probe:
        container = sts["spec"]["template"]["spec"]["containers"][0]
        for arg in container[f"{args.probe}Probe"]["exec"]["command"]:
            print(arg)
        return
    if args.ordinal is None:
        parser.error("--ordinal or --probe is needed")
    yaml.safe_dump(pod(sts, args.ordinal, args.name, args.claims_of), sys.stdout,
                   allow_unicode=True, sort_keys=False)


if __name__ == "__main__":
    main()
