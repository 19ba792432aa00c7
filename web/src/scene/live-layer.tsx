// A live layer of the picture: an SVG element whose content the build wrote
// as a document. The document is parsed once and its elements are moved into
// the layer as they are, so the script holds neither their markup nor a tree
// of its own for them.
import type { VNode } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import { LAYER_ATTRIBUTES } from "./files";
import { labelText } from "./stations";

/** Gives the labels written as placeholders (`labelPlaceholder`) their stations' texts. */
export function fillLabels(root: ParentNode, texts: Readonly<Record<string, string>>): void {
  for (const label of root.querySelectorAll("text[data-label]")) {
    const key = label.getAttribute("data-label")!;
    label.textContent = labelText(label.getAttribute("data-num") ?? "", texts[key] ?? key);
    label.removeAttribute("data-label");
    label.removeAttribute("data-num");
  }
}

/** A live layer whose elements are those of the document at `src`; `texts` gives the labels' texts. */
export function LiveLayer({ viewBox, src, texts }: { viewBox: string; src: string; texts: () => Readonly<Record<string, string>> }): VNode {
  const ref = useRef<SVGSVGElement>(null);
  useLayoutEffect(() => {
    const svg = ref.current;
    if (!svg) return;
    let gone = false;
    void fetch(src)
      .then((response) => (response.ok ? response.text() : Promise.reject(new Error(`${src}: ${response.status}`))))
      .then((text) => {
        if (gone) return;
        const document = new DOMParser().parseFromString(text, "image/svg+xml");
        fillLabels(document, texts());
        svg.append(...document.documentElement.childNodes);
        svg.setAttribute("data-drawn", "");
      })
      // Without its layer the picture lacks its moving parts; the page works on.
      .catch(() => {});
    return () => {
      gone = true;
    };
  }, [src, texts]);
  return <svg ref={ref} viewBox={viewBox} {...LAYER_ATTRIBUTES} />;
}
