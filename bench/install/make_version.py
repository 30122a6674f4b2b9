#!/usr/bin/env python3
"""Writes a synthetic game version for the install benchmarks: a version manifest, a version
document with 60 libraries, a 25 MiB client JAR and an asset index of 4,000 objects (about
300 MiB in all), laid out as the services serve them, plus an aria2c input list that fetches the
same files into a game-root layout."""
import argparse
import hashlib
import json
import os
import random

LIBRARIES = 60
LIBRARY_BYTES = (256 * 1024, 1792 * 1024)
CLIENT_BYTES = 25 * 1024 * 1024
OBJECTS = 4000
OBJECT_BYTES = (1024, 108 * 1024)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return hashlib.sha1(data).hexdigest()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True, help="web root to fill")
    ap.add_argument("--base", required=True, help="http://127.0.0.1:PORT")
    ap.add_argument("--id", default="bench-1.0")
    ap.add_argument("--aria2-list", required=True)
    args = ap.parse_args()
    rnd = random.Random(20240611)
    base, out, vid = args.base, args.out, args.id
    downloads = []  # (url, path under the game root)

    libraries = []
    for i in range(LIBRARIES):
        rel = f"org/bench/lib{i}/1.0/lib{i}-1.0.jar"
        data = rnd.randbytes(rnd.randint(*LIBRARY_BYTES))
        sha = write(os.path.join(out, "libraries", rel), data)
        url = f"{base}/libraries/{rel}"
        libraries.append({"name": f"org.bench:lib{i}:1.0",
                          "downloads": {"artifact": {"path": rel, "sha1": sha, "size": len(data), "url": url}}})
        downloads.append((url, f"libraries/{rel}"))

    client = rnd.randbytes(CLIENT_BYTES)
    client_sha = write(os.path.join(out, "client", f"{vid}.jar"), client)
    downloads.append((f"{base}/client/{vid}.jar", f"{vid}.jar"))

    objects = {}
    for i in range(OBJECTS):
        data = rnd.randbytes(rnd.randint(*OBJECT_BYTES))
        sha = write(os.path.join(out, "objects", "tmp"), data)
        os.makedirs(os.path.join(out, "objects", sha[:2]), exist_ok=True)
        os.replace(os.path.join(out, "objects", "tmp"), os.path.join(out, "objects", sha[:2], sha))
        objects[f"bench/object{i}.bin"] = {"hash": sha, "size": len(data)}
        downloads.append((f"{base}/objects/{sha[:2]}/{sha}", f"assets/objects/{sha[:2]}/{sha}"))

    index = json.dumps({"objects": objects}).encode()
    index_sha = write(os.path.join(out, "indexes", "bench.json"), index)
    downloads.append((f"{base}/indexes/bench.json", "assets/indexes/bench.json"))

    doc = {
        "id": vid, "type": "release", "mainClass": "bench.Main",
        "releaseTime": "2024-06-11T00:00:00+00:00", "time": "2024-06-11T00:00:00+00:00",
        "assets": "bench", "complianceLevel": 1,
        "assetIndex": {"id": "bench", "sha1": index_sha, "size": len(index), "url": f"{base}/indexes/bench.json"},
        "downloads": {"client": {"sha1": client_sha, "size": len(client), "url": f"{base}/client/{vid}.jar"}},
        "javaVersion": {"component": "java-runtime-delta", "majorVersion": 21},
        "libraries": libraries,
        "arguments": {"game": ["--version", "${version_name}"], "jvm": ["-cp", "${classpath}"]},
    }
    doc_bytes = json.dumps(doc, indent=2).encode()
    doc_sha = write(os.path.join(out, "v1", f"{vid}.json"), doc_bytes)
    downloads.append((f"{base}/v1/{vid}.json", f"versions/{vid}/{vid}.json"))

    manifest = {"latest": {"release": vid, "snapshot": vid}, "versions": [
        {"id": vid, "type": "release", "url": f"{base}/v1/{vid}.json", "time": doc["time"],
         "releaseTime": doc["releaseTime"], "sha1": doc_sha, "complianceLevel": 1}]}
    manifest_bytes = json.dumps(manifest, indent=2).encode()
    write(os.path.join(out, "mc", "game", "version_manifest_v2.json"), manifest_bytes)
    downloads.append((f"{base}/mc/game/version_manifest_v2.json", "version_manifest_v2.json"))

    with open(args.aria2_list, "w") as f:
        for url, rel in downloads:
            f.write(f"{url}\n  out={rel}\n")


if __name__ == "__main__":
    main()
