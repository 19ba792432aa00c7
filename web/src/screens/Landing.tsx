import { t } from "../i18n";
import { Card, cardButton } from "./Card";

/** The public page in an ordinary browser. */
export function Landing() {
  return (
    <Card title={t("public.landing.title")} subtitle={t("public.landing.subtitle")}>
      <p class="text-body text-stone-700">{t("public.landing.body")}</p>
      <a class={`${cardButton} mt-6`} href="/download/Dorvex-setup.exe">
        {t("public.landing.download")}
      </a>
    </Card>
  );
}
