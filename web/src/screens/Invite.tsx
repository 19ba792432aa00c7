import { useEffect, useState } from "preact/hooks";
import { type ErrorValue, errorText, errorValue, toErrorValue } from "../errors";
import { t } from "../i18n";
import { Card, cardButton } from "./Card";

export const MIN_PASSWORD = 10;

/**
 * POSTs `body` as JSON to `path` on the page's own origin. A success status
 * resolves with the answer; any other status, or no answer, rejects with the
 * normalised error value. A body that is not JSON reads as "error.unknown".
 */
export async function postJson(path: string, body: unknown): Promise<unknown> {
  let response: Response;
  try {
    response = await fetch(path, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
  } catch {
    throw errorValue("error.unknown");
  }
  let answer: unknown;
  try {
    answer = await response.json();
  } catch {
    answer = errorValue("error.unknown");
  }
  if (!response.ok) throw toErrorValue(answer);
  return answer;
}

type Check = { state: "checking" } | { state: "failed"; error: ErrorValue } | { state: "ready"; username: string };

/** Setting the first password from an invitation link. */
export function Invite({ token }: { token: string }) {
  const [check, setCheck] = useState<Check>({ state: "checking" });
  const [password, setPassword] = useState("");
  const [repeat, setRepeat] = useState("");
  const [error, setError] = useState<ErrorValue | null>(null);
  const [busy, setBusy] = useState(false);
  const [done, setDone] = useState(false);

  useEffect(() => {
    let alive = true;
    postJson("/api/invite/check", { token }).then(
      (answer) => {
        const username = (answer as { username?: unknown } | null)?.username;
        if (alive) setCheck({ state: "ready", username: typeof username === "string" ? username : "" });
      },
      (e: unknown) => alive && setCheck({ state: "failed", error: toErrorValue(e) }),
    );
    return () => {
      alive = false;
    };
  }, [token]);

  if (done) {
    return (
      <Card title={t("public.invite.done_title")}>
        <p class="text-body text-stone-700">{t("public.invite.done_body")}</p>
      </Card>
    );
  }
  if (check.state !== "ready") {
    return (
      <Card title={t("public.invite.title")}>
        {check.state === "failed" && <ErrorLine error={check.error} />}
      </Card>
    );
  }

  const submit = async (e: Event) => {
    e.preventDefault();
    if (busy || password === "") return;
    if (password !== repeat) {
      setError(errorValue("public.invite.mismatch"));
      return;
    }
    setError(null);
    setBusy(true);
    try {
      await postJson("/api/invite/accept", { token, password });
      setDone(true);
    } catch (rejection) {
      setError(toErrorValue(rejection));
    } finally {
      setBusy(false);
    }
  };

  const field =
    "h-9 w-full rounded-md border border-stone-300 bg-white px-3 text-body text-stone-900 focus:border-stone-300";
  const label = "mb-1 block text-body font-medium text-stone-700";
  return (
    <Card title={t("public.invite.title")} subtitle={t("public.invite.subtitle", { username: check.username })}>
      <form class="flex flex-col gap-4" noValidate onSubmit={submit}>
        <div>
          <label for="invite-password" class={label}>
            {t("public.invite.password")}
          </label>
          <input
            id="invite-password"
            class={field}
            type="password"
            autocomplete="new-password"
            value={password}
            onInput={(e) => setPassword(e.currentTarget.value)}
          />
        </div>
        <div>
          <label for="invite-repeat" class={label}>
            {t("public.invite.repeat")}
          </label>
          <input
            id="invite-repeat"
            class={field}
            type="password"
            autocomplete="new-password"
            value={repeat}
            onInput={(e) => setRepeat(e.currentTarget.value)}
          />
        </div>
        <p class="text-meta text-stone-500">{t("public.invite.hint", { min: MIN_PASSWORD })}</p>
        {error && <ErrorLine error={error} />}
        <button type="submit" class={cardButton} disabled={busy || password === ""}>
          {t(busy ? "auth.submitting" : "public.invite.submit")}
        </button>
      </form>
    </Card>
  );
}

function ErrorLine({ error }: { error: ErrorValue }) {
  return (
    <p role="alert" class="rounded-md bg-red-50 px-3 py-2 text-body text-red-700">
      {errorText(error)}
    </p>
  );
}
