import { t } from "../i18n";
import { ProductionLine } from "../scene";

const GROUND = "radial-gradient(ellipse 70% 62% at 48% 44%, #0d0d0d 0%, #050505 55%, #000 100%)";
const GLOW_AND_VIGNETTE =
  "radial-gradient(ellipse 50% 50% at 50% 47%, rgb(255 180 110 / 0.11), rgb(255 180 110 / 0) 100%), " +
  "radial-gradient(ellipse 62% 62% at 48% 46%, rgb(4 10 22 / 0) 55%, rgb(4 10 22 / 0.5) 85%, rgb(0 0 0 / 0.85) 100%)";

/** The left panel of the sign-in screen: the frame around the production-line picture. */
export function PicturePanel() {
  return (
    <div
      aria-hidden="true"
      data-picture-panel
      class="relative hidden min-w-0 flex-1 overflow-hidden wide:block"
      style={{ background: GROUND }}
    >
      <div class="absolute inset-0">
        <ProductionLine />
      </div>
      <div class="pointer-events-none absolute inset-0" style={{ background: GLOW_AND_VIGNETTE }} />
      <div class="absolute top-9 left-11 flex items-center gap-2.5 font-mono text-xs font-medium tracking-[0.14em] text-stone-500">
        <span class="fl-live size-[7px] rounded-full bg-brand-on-dark shadow-[0_0_0_4px_#f0525a29]" />
        {t("auth.factory.title").toLocaleUpperCase("ro")}
      </div>
    </div>
  );
}
