import { BRAND_RED, FACE_OPACITY, cubeFaces, pointsAttr } from "../brand";
import { t } from "../i18n";

interface MarkProps {
  /** Edge of the square, px. */
  size: number;
  radius: number;
  /** Height of the cube, px. */
  cube: number;
  class?: string;
}

/** The product mark: a brand-red rounded square holding a white isometric cube. */
export function BrandMark({ size, radius, cube, class: className }: MarkProps) {
  const c = size / 2;
  const f = cubeFaces(c, c, cube);
  return (
    <span
      class={`inline-flex shrink-0 ${className ?? ""}`}
      style={{ width: size, height: size, borderRadius: radius, background: BRAND_RED }}
      aria-hidden="true"
    >
      <svg width={size} height={size} viewBox={`0 0 ${size} ${size}`}>
        <polygon points={pointsAttr(f.top)} fill="#fff" />
        <polygon points={pointsAttr(f.left)} fill="#fff" opacity={FACE_OPACITY.left} />
        <polygon points={pointsAttr(f.right)} fill="#fff" opacity={FACE_OPACITY.right} />
      </svg>
    </span>
  );
}

/** The product name ("app.title"); a trailing "3D" is drawn in the brand colour. */
export function BrandName({ dark, class: className }: { dark: boolean; class?: string }) {
  const name = t("app.title");
  const split = name.endsWith("3D") ? name.length - 2 : name.length;
  return (
    <span class={`font-bold ${dark ? "text-stone-50" : "text-stone-900"} ${className ?? ""}`}>
      {name.slice(0, split)}
      {split < name.length && <span class={dark ? "text-brand-on-dark" : "text-brand-700"}>{name.slice(split)}</span>}
    </span>
  );
}
