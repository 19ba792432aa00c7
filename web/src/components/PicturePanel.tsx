import { t } from "../i18n";
import { ProductionLine } from "../scene";
import { GLOW_AND_VIGNETTE, GROUND } from "./panel-frame";
import { PaintedGradients } from "./painted-gradients";

/**
 * The left panel of the sign-in screen: the frame around the production-line
 * picture. Its ground, glow and vignette are painted once into canvases (see
 * `PaintedGradients`), under and over the picture.
 */
export function PicturePanel() {
  return (
    <div aria-hidden="true" data-picture-panel class="relative hidden min-w-0 flex-1 overflow-hidden wide:block">
      <PaintedGradients gradients={GROUND} />
      <div class="absolute inset-0">
        <ProductionLine />
      </div>
      <PaintedGradients gradients={GLOW_AND_VIGNETTE} />
      <div class="absolute top-9 left-11 flex items-center gap-2.5 font-mono text-xs font-medium tracking-[0.14em] text-stone-500">
        <span class="fl-live size-[7px] rounded-full bg-brand-on-dark shadow-[0_0_0_4px_#f0525a29]" />
        {t("auth.factory.title").toLocaleUpperCase("ro")}
      </div>
    </div>
  );
}
