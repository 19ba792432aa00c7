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

/**
 * Moves the parsed document's elements into the layer. Their own style comes as `data-style` and
 * goes in through each element's style object: the page's content policy refuses style text in
 * the markup it parses, the page's own files' included.
 */
export function moveIn(target: Element, source: Element): void {
  const styled = [...source.querySelectorAll("[data-style]")].map((element) => [element, element.getAttribute("data-style")!] as const);
  target.append(...source.childNodes);
  for (const [element, text] of styled) {
    element.removeAttribute("data-style");
    (element as SVGElement).style.cssText = text;
  }
}

/**
 * Lays a style sheet made from `text` over the document and returns what takes it away again. A
 * sheet built by the script, not a style element: the page's content policy admits no style text
 * in its markup, only its files and sheets built from them.
 */
export function adoptSheet(text: string): () => void {
  if (typeof CSSStyleSheet === "undefined" || !("adoptedStyleSheets" in document)) return () => {};
  const sheet = new CSSStyleSheet();
  sheet.replaceSync(text);
  document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
  return () => {
    document.adoptedStyleSheets = document.adoptedStyleSheets.filter((s) => s !== sheet);
  };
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
        moveIn(svg, document.documentElement);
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
export function SceneStyle({ src, all }: { src: string; all: readonly string[] }): null {
  useLayoutEffect(() => {
    let gone = false;
    let remove = () => {};
    void documents(all)
      .then((texts) => {
        if (!gone) remove = adoptSheet(texts.get(src) ?? "");
      })
      .catch(() => {});
    return () => {
      gone = true;
      remove();
    };
  }, [src, all]);
  return null;
}
