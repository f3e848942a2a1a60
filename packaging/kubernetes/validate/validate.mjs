// Checks every document of the given YAML files against the Kubernetes API's schema (types,
// required fields, enumerations), with no cluster. Unknown fields are not caught: the schema
// allows them, as the API server does outside its strict mode.
//   node validate.mjs FILE.yaml...
import { readFileSync } from 'node:fs';
import * as yaml from 'js-yaml';
import * as core from 'kubernetes-models/v1';
import * as apps from 'kubernetes-models/apps/v1';

const groups = { v1: core, 'apps/v1': apps };
let failed = 0;
for (const file of process.argv.slice(2)) {
  for (const doc of yaml.loadAll(readFileSync(file, 'utf8'))) {
    if (!doc || doc.kind === 'Kustomization') continue;
    const what = `${file}: ${doc.kind} ${doc.metadata?.name ?? ''}`;
    const Model = groups[doc.apiVersion]?.[doc.kind];
    if (!Model) {
      console.log(`${what}: no schema for ${doc.apiVersion}`);
      failed++;
      continue;
    }
    try {
      new Model(doc).validate();
      console.log(`${what}: valid`);
    } catch (e) {
      console.log(`${what}: ${e.message}`);
      failed++;
    }
  }
}
process.exit(failed ? 1 : 0);
