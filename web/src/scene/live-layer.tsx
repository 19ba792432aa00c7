// A live layer of the picture: an SVG element whose content the build wrote
// as a document. The document is parsed once and its elements are moved into
// the layer as they are, so the script holds neither their markup nor a tree
// of its own for them.
import type { VNode } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import { LAYER_ATTRIBUTES } from "./files";
import { labelText } from "./stations";
import { layerDrawn } from "./still-image";

/** Gives the labels written as placeholders (`labelPlaceholder`) their stations' texts. */
export function fillLabels(root: ParentNode, texts: Readonly<Record<string, string>>): void {
  for (const label of root.querySelectorAll("text[data-label]")) {
    const key = label.getAttribute("data-label")!;
    label.textContent = labelText(label.getAttribute("data-num") ?? "", texts[key] ?? key);
    label.removeAttribute("data-label");
    label.removeAttribute("data-num");
  }
}

let loading: Map<string, Promise<string>> | null = null;

/**
 * The picture's style sheet and the documents of all live layers, fetched
 * together: the style sheet and each layer's elements are put in only once
 * all have arrived, in the same task, so that every style animation of the
 * picture (and the heading's dot) starts together and stays on one grid of
 * samples.
 */
export function documents(all: readonly string[]): Promise<Map<string, string>> {
  loading ??= new Map(all.map((src) => [src, fetch(src).then((r) => (r.ok ? r.text() : Promise.reject(new Error(`${src}: ${r.status}`))))]));
  const pending = loading;
  return Promise.all(pending.values()).then((texts) => new Map([...pending.keys()].map((src, i) => [src, texts[i]!])));
}

/** A live layer whose elements are those of the document at `src`, one of `all` live layers' documents; `texts` gives the labels' texts. */
export function LiveLayer({ viewBox, src, all, texts }: { viewBox: string; src: string; all: readonly string[]; texts: () => Readonly<Record<string, string>> }): VNode {
  const ref = useRef<SVGSVGElement>(null);
  useLayoutEffect(() => {
    const svg = ref.current;
    if (!svg) return;
    let gone = false;
    void documents(all)
      .then((documents_) => {
        const text = documents_.get(src);
        if (gone || text === undefined) return;
        const document = new DOMParser().parseFromString(text, "image/svg+xml");
        fillLabels(document, texts());
        svg.append(...document.documentElement.childNodes);
        svg.setAttribute("data-drawn", "");
        layerDrawn();
      })
      // Without its layer the picture lacks its moving parts; the page works on.
      .catch(() => {});
    return () => {
      gone = true;
    };
  }, [src, all, texts]);
  return <svg ref={ref} viewBox={viewBox} {...LAYER_ATTRIBUTES} />;
}

/** The picture's style sheet, put in with the live layers' elements (see `documents`). */
export function SceneStyle({ src, all }: { src: string; all: readonly string[] }): VNode {
  const ref = useRef<HTMLStyleElement>(null);
  useLayoutEffect(() => {
    let gone = false;
    void documents(all)
      .then((texts) => {
        if (!gone && ref.current) ref.current.textContent = texts.get(src) ?? "";
      })
      .catch(() => {});
    return () => {
      gone = true;
    };
  }, [src, all]);
  return <style ref={ref} />;
}
